#pragma once

#include <QString>

// Pieces shared by the documentation that validators and methods render of
// themselves. Numbers are written as QString::number writes them: integers in
// decimal, doubles in the format 'g' with precision 6. Nothing is escaped.
namespace HttpCommunication::DocumentationText {

// "<i>name</i>"
QString italic(const QString& name);

// The short HTML form of a scalar parameter: "tag <i>name</i>".
QString typedName(const QString& typeTag, const QString& name);

// The HTML of the child validators of a container, indented:
// "<br><div style="padding-left:20px;">", children, "</div><br>".
QString indented(const QString& children);

// "[min, max]"
template <typename Number>
QString interval(Number min, Number max)
{
    return QLatin1Char('[') + QString::number(min) + QStringLiteral(", ") + QString::number(max) + QLatin1Char(']');
}

// label, the value and lineEnd.
template <typename Number>
QString line(const char* label, Number value, const QString& lineEnd)
{
    return QLatin1String(label) + QString::number(value) + lineEnd;
}

// The element count bounds of an array, one line each.
template <typename Number>
QString sizeLines(Number min, Number max, const QString& lineEnd)
{
    return line("Size min: ", min, lineEnd) + line("Size max: ", max, lineEnd);
}

// The long HTML form of a scalar parameter over a range of values:
// "<i>name</i><br>A value in: [min, max]<br>".
template <typename Number>
QString rangeToHtml(const QString& name, Number min, Number max)
{
    return italic(name) + QStringLiteral("<br>A value in: ") + interval(min, max) + QStringLiteral("<br>");
}

} // namespace HttpCommunication::DocumentationText
