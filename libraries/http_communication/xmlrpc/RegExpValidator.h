#pragma once

#include "xmlrpc/RegExp.h"

#include <QRegExp>

namespace HttpCommunication {

// Tells whether a whole text matches a RegExp.
class RegExpValidator
{
public:
    explicit RegExpValidator(const RegExp& regExp);
    virtual ~RegExpValidator() = default;

    bool validate(const QString& text) const;

    const RegExp& regExp() const { return expression; }

private:
    RegExp expression;
    QRegExp matcher;
};

} // namespace HttpCommunication
