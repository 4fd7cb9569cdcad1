// xmlrpc-c's C++ library as an independent XML-RPC peer for the codec tests.
//   call      writes the methodCall "gripper.move" with one value of each type
//   response  reads a methodResponse from standard input and prints its
//             fault ("fault CODE TEXT") or its value
#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/xml.hpp>

#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

void writeCall()
{
    xmlrpc_c::cstruct pose;
    pose["x"] = xmlrpc_c::value_double(1.5);
    pose["name"] = xmlrpc_c::value_string("a");
    xmlrpc_c::carray ids{xmlrpc_c::value_int(9), xmlrpc_c::value_int(2), xmlrpc_c::value_int(3),
                         xmlrpc_c::value_int(4)};
    xmlrpc_c::paramList params;
    // Written as a difference because the literal 2147483648 does not fit an int; the sum is the
    // lowest 32-bit int, the smallest value an XML-RPC i4 can hold.
    params.add(xmlrpc_c::value_int(-2147483647 - 1));
    params.add(xmlrpc_c::value_boolean(true));
    params.add(xmlrpc_c::value_double(3.14159));
    // Mixes non-ASCII UTF-8 bytes with &, < and >, so the generator must escape markup characters
    // and pass the multi-byte sequence through unchanged.
    params.add(xmlrpc_c::value_string("\xc3\xa9 & <x>"));
    // Given in the compact form, without dashes in the date; the codec test expects to read it
    // back in the dashed ISO form.
    params.add(xmlrpc_c::value_datetime(std::string("20251214T08:05:09")));
    // The bytes 0, 1 and 255 encode in base64 to "AAH/", the text the codec test expects for this
    // parameter.
    params.add(xmlrpc_c::value_bytestring(xmlrpc_c::cbytestring{0, 1, 255}));
    params.add(xmlrpc_c::value_array(ids));
    params.add(xmlrpc_c::value_struct(pose));
    std::string xml;
    // generateCall writes the whole methodCall document into xml, and it is printed without a
    // trailing newline.
    xmlrpc_c::xml::generateCall("gripper.move", params, &xml);
    std::cout << xml;
}

// Renders a value recursively; arrays and structs list each element followed by "; " inside
// brackets or braces, so an empty array prints "[]" and a struct holding n = -7 prints "{n: int
// -7; }". Struct members come out in the key order of the cstruct map, which is why the test
// expects ids, n, text.
std::string describe(const xmlrpc_c::value& value)
{
    std::ostringstream text;
    switch (value.type()) {
    case xmlrpc_c::value::TYPE_INT:
        text << "int " << static_cast<int>(xmlrpc_c::value_int(value));
        break;
    case xmlrpc_c::value::TYPE_BOOLEAN:
        text << "boolean " << static_cast<bool>(xmlrpc_c::value_boolean(value));
        break;
    case xmlrpc_c::value::TYPE_DOUBLE:
        text << "double " << static_cast<double>(xmlrpc_c::value_double(value));
        break;
    case xmlrpc_c::value::TYPE_STRING:
        text << "string " << static_cast<std::string>(xmlrpc_c::value_string(value));
        break;
    case xmlrpc_c::value::TYPE_DATETIME:
        text << "dateTime " << xmlrpc_c::value_datetime(value).iso8601Value();
        break;
    case xmlrpc_c::value::TYPE_BYTESTRING:
        // Byte strings print only their length, not their contents.
        text << "bytes " << xmlrpc_c::value_bytestring(value).vectorUcharValue().size();
        break;
    case xmlrpc_c::value::TYPE_ARRAY:
        text << "[";
        for (const xmlrpc_c::value& element : xmlrpc_c::value_array(value).vectorValueValue())
            text << describe(element) << "; ";
        text << "]";
        break;
    case xmlrpc_c::value::TYPE_STRUCT:
        text << "{";
        for (const auto& member : static_cast<xmlrpc_c::cstruct>(xmlrpc_c::value_struct(value)))
            text << member.first << ": " << describe(member.second) << "; ";
        text << "}";
        break;
    // Any other type, such as nil, prints "other".
    default:
        text << "other";
    }
    return text.str();
}

void readResponse()
{
    // Reads standard input up to end-of-file before parsing, so the caller must close the child's
    // input or this blocks.
    const std::string xml{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    xmlrpc_c::rpcOutcome outcome;
    // outcome ends up holding either a result or a fault; an exception thrown while parsing ends
    // in main's handler with status 1.
    xmlrpc_c::xml::parseResponse(xml, &outcome);
    if (outcome.succeeded())
        std::cout << describe(outcome.getResult()) << "\n";
    else
        std::cout << "fault " << outcome.getFault().getCode() << " " << outcome.getFault().getDescription() << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    // Without an argument the mode is empty, and like any unknown mode it gives status 2 with no
    // output.
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "call")
            writeCall();
        else if (mode == "response")
            readResponse();
        else
            return 2;
    } catch (const std::exception& error) {
        // Library errors go to standard error with status 1, which the test's exit-code check
        // prints.
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
