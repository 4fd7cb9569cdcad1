#pragma once

#include <QDomDocument>
#include <QString>

namespace HttpCommunication {

// Parses an XML text into a DOM document the way QDomDocument::setContent does
// with its default settings (no namespace processing; text nodes holding only
// white space dropped; comments, CDATA sections and processing instructions
// kept), except that attributes, which no XML-RPC element has, are left out.
// It refuses, as not well-formed, what no XML-RPC message holds and a hostile
// one would use:
// - a document type declaration: its entities can expand a small document
//   into gigabytes, and XML-RPC never needs one;
// - elements nested deeper than maxElementDepth, or arrays and structs nested
//   deeper than XmlRpcMessage::maxNestingDepth: Qt's own DOM parser recurses
//   once per level and overflows the stack, and every reader of values
//   recurses as well; a value cut at the bound would change the call;
// - more than maxDocumentNodes nodes: a DOM node costs about fifty times the
//   bytes of the smallest element that makes it.
// Returns false for such a text and for one that is not well-formed.
bool parseXmlRpcDocument(const QString& xml, QDomDocument& document);

// Enough for XmlRpcMessage::maxNestingDepth levels of arrays and structs in a
// message: each level takes three elements (value, array or struct, data or member).
constexpr int maxElementDepth = 256;
// Elements, texts and comments of one document; an array of 30 000 integers
// takes about 100 000 (value, i4 and text for each).
constexpr int maxDocumentNodes = 100000;

} // namespace HttpCommunication
