#pragma once

#include <QStringList>
#include <string>
#include <vector>

// Conversions between Qt text lists and lists of UTF-8 byte strings.
class QDataConversionUtil
{
public:
    static QStringList stringsVectorToQStringList(const std::vector<std::string>& strings);
    static std::vector<std::string> qStringListToStringsVector(const QStringList& strings);
};
