/*
 * Turns the command-line words into a BootfluxOptions by looking each one up in two static tables.
 * In the value table, a setter consumes the next word; in the flag table, a member pointer names
 * the bool to set. parse walks the words once, passes over unknown ones, and stops at -h.
 */
#include "BootfluxOptions.h"

#include <QHash>
#include <functional>

namespace {

using ValueSetter = std::function<void(BootfluxOptions&, const QString&)>;
using FlagSetter = bool BootfluxOptions::*;

// The options that take the next argument as their value, whatever it is.
const QHash<QString, ValueSetter>& valueOptions()
{
    // Function-local statics are built once, on the first call, and then shared by every parse.
    static const QHash<QString, ValueSetter> options = {
        {QStringLiteral("-p"), [](BootfluxOptions& o, const QString& value) { o.portName = value; }},
        {QStringLiteral("-f"), [](BootfluxOptions& o, const QString& value) { o.filePath = value; }},
        // The value is written with a 0x prefix, which is dropped unexamined.
        {QStringLiteral("-a"), [](BootfluxOptions& o, const QString& value) { o.address = value.mid(2).toUInt(nullptr, 16); }},
        {QStringLiteral("-b"), [](BootfluxOptions& o, const QString& value) { o.baudRate = value.toUInt(); }},
        {QStringLiteral("-u"),
         [](BootfluxOptions& o, const QString& value) {
             o.uploadSize = value.toUInt();
             // -u turns on upload as well as setting the size.
             o.upload = true;
         }},
    };
    return options;
}

const QHash<QString, FlagSetter>& flagOptions()
{
    static const QHash<QString, FlagSetter> options = {
        {QStringLiteral("-d"), &BootfluxOptions::download},
        {QStringLiteral("-v"), &BootfluxOptions::verify},
        {QStringLiteral("-g"), &BootfluxOptions::go},
    };
    return options;
}

} // namespace

BootfluxOptions BootfluxOptions::parse(const QStringList& arguments)
{
    BootfluxOptions options;
    // Index 1 skips the program name. A repeated option overwrites the earlier value.
    for (int index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        if (argument == QLatin1String("-h")) {
            options.helpRequested = true;
            return options;
        }
        const auto value = valueOptions().constFind(argument);
        if (value != valueOptions().constEnd()) {
            // A value option that is the last argument is ignored.
            if (index + 1 < arguments.size())
                (*value)(options, arguments.at(++index));
            continue;
        }
        const auto flag = flagOptions().constFind(argument);
        if (flag != flagOptions().constEnd())
            options.*(*flag) = true;
    }
    return options;
}
