#pragma once

#include <QString>

namespace HttpCommunication {

// A regular expression with the name under which documentation shows the
// values it accepts.
class RegExp
{
public:
    // Numbered as Qt::CaseSensitivity.
    enum CaseSensitivity { CaseInsensitive = 0, CaseSensitive = 1 };

    RegExp(const QString& pattern, const QString& name, CaseSensitivity caseSensitivity);
    virtual ~RegExp() = default;

    bool operator==(const RegExp& other) const;

    static const RegExp& everything();
    static const RegExp& ipAddress();
    static const RegExp& base64Encoding();
    static const RegExp& notEmpty();
    static const RegExp& onOff();
    static const RegExp& trueFalse();
    // A UUID with or without braces.
    static const RegExp& uuid();

    QString pattern;
    QString name;
    CaseSensitivity caseSensitivity;
};

} // namespace HttpCommunication
