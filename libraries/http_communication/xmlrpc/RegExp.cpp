/*
 * Holds a pattern, a display name and a case rule as plain data. It supplies common expressions as
 * function-local statics, each built on first use and returned by reference for the rest of the
 * program.
 */
#include "xmlrpc/RegExp.h"

namespace HttpCommunication {

RegExp::RegExp(const QString& pattern, const QString& name, CaseSensitivity caseSensitivity)
    : pattern(pattern), name(name), caseSensitivity(caseSensitivity)
{
}

bool RegExp::operator==(const RegExp& other) const
{
    // All three fields must match. Two expressions with the same pattern but different names are
    // unequal.
    return pattern == other.pattern && name == other.name && caseSensitivity == other.caseSensitivity;
}

const RegExp& RegExp::everything()
{
    // Accepts any text, the empty text included.
    static const RegExp regExp(QStringLiteral(".*"), QStringLiteral("everything"), CaseSensitive);
    return regExp;
}

const RegExp& RegExp::ipAddress()
{
    static const RegExp regExp(QStringLiteral("^(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}"
                                              "(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$"),
                               QStringLiteral("Ip Address"), CaseSensitive);
    return regExp;
}

const RegExp& RegExp::base64Encoding()
{
    // One or more letters, digits, '+' or '/', then up to three '='. For example, "QQ==" matches,
    // but "=" alone fails.
    static const RegExp regExp(QStringLiteral("^[a-zA-Z0-9+/]+={0,3}$"), QStringLiteral("base64 encoding"),
                               CaseSensitive);
    return regExp;
}

const RegExp& RegExp::notEmpty()
{
    // Needs at least one character.
    static const RegExp regExp(QStringLiteral(".+"), QStringLiteral("not empty"), CaseSensitive);
    return regExp;
}

const RegExp& RegExp::onOff()
{
    // Only the lowercase words match, because the expression is case-sensitive.
    static const RegExp regExp(QStringLiteral("^(on|off)$"), QStringLiteral("(on|off)"), CaseSensitive);
    return regExp;
}

const RegExp& RegExp::trueFalse()
{
    static const RegExp regExp(QStringLiteral("^(true|false)$"), QStringLiteral("(true|false)"), CaseSensitive);
    return regExp;
}

const RegExp& RegExp::uuid()
{
    static const QString braced = QStringLiteral("^\\{[0-9a-fA-F]{8,8}-[0-9a-fA-F]{4,4}-[0-9a-fA-F]{4,4}-"
                                                 "[0-9a-fA-F]{4,4}-[0-9a-fA-F]{12,12}\\}$");
    static const QString plain = QStringLiteral("^[0-9a-fA-F]{8,8}-[0-9a-fA-F]{4,4}-[0-9a-fA-F]{4,4}-"
                                                "[0-9a-fA-F]{4,4}-[0-9a-fA-F]{12,12}$");
    // Either anchored form matches, and hex digits may be in either case.
    static const RegExp regExp(QStringLiteral("(%1|%2)").arg(braced, plain), QStringLiteral("uuid"), CaseSensitive);
    return regExp;
}

} // namespace HttpCommunication
