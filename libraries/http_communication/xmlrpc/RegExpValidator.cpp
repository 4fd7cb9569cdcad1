/*
 * The QRegExp is built once, in the constructor. validate uses exactMatch, so the whole text must
 * match even when a pattern has no anchors.
 */
#include "xmlrpc/RegExpValidator.h"

namespace HttpCommunication {

RegExpValidator::RegExpValidator(const RegExp& regExp)
    : expression(regExp),
      matcher(regExp.pattern, static_cast<Qt::CaseSensitivity>(regExp.caseSensitivity), QRegExp::RegExp)
{
}

bool RegExpValidator::validate(const QString& text) const { return matcher.exactMatch(text); }

} // namespace HttpCommunication
