#pragma once

#include <QDomDocument>
#include <QString>

namespace HttpCommunication {

// Parses an XML text into a DOM document the way QDomDocument::setContent does
// with its default settings (no namespace processing; text nodes holding only
// white space dropped; comments, CDATA sections and processing instructions
// kept), except that elements nested deeper than maxElementDepth are left out
// with everything inside them. Qt's own DOM parser recurses once per level and
// overflows the stack on hostile documents nested many thousand levels deep;
// this parser works in a loop. Returns false when the text is not well-formed.
bool parseXmlRpcDocument(const QString& xml, QDomDocument& document);

// Deep enough for 64 levels of arrays and structs inside a message: each level
// takes three elements (value, array or struct, data or member).
constexpr int maxElementDepth = 256;

} // namespace HttpCommunication
