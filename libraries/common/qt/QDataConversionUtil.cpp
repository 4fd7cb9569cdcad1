/*
 * Converts between std::string vectors and QStringList element by element, keeping order;
 * fromStdString and toStdString treat the bytes as UTF-8.
 */
#include "QDataConversionUtil.h"

QStringList QDataConversionUtil::stringsVectorToQStringList(const std::vector<std::string>& strings)
{
    QStringList result;
    // Reserving first avoids reallocating on each append.
    result.reserve(static_cast<int>(strings.size()));
    for (const std::string& s : strings)
        result.append(QString::fromStdString(s));
    return result;
}

std::vector<std::string> QDataConversionUtil::qStringListToStringsVector(const QStringList& strings)
{
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(strings.size()));
    for (const QString& s : strings)
        result.push_back(s.toStdString());
    return result;
}
