#include "xmlrpc/XmlRpcDocumentParser.h"

#include <QXmlStreamReader>

namespace HttpCommunication {

namespace {

// Appends character data, merging it into a preceding text node as the DOM
// parser does when an entity reference splits the text.
void appendCharacters(const QXmlStreamReader& reader, QDomDocument& document, QDomNode& parent)
{
    if (reader.isCDATA()) {
        parent.appendChild(document.createCDATASection(reader.text().toString()));
        return;
    }
    if (reader.isWhitespace())
        return;
    QDomNode last = parent.lastChild();
    if (last.isText() && !last.isCDATASection()) {
        QDomText text = last.toText();
        text.setData(text.data() + reader.text());
        return;
    }
    parent.appendChild(document.createTextNode(reader.text().toString()));
}

void appendElement(const QXmlStreamReader& reader, QDomDocument& document, QDomNode& current)
{
    QDomElement element = document.createElement(reader.qualifiedName().toString());
    for (const QXmlStreamAttribute& attribute : reader.attributes())
        element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
    current = current.appendChild(element);
}

} // namespace

bool parseXmlRpcDocument(const QString& xml, QDomDocument& document)
{
    // Unlike QDomDocument(), this constructor creates the document at once, so
    // nodes can be appended through the handle below.
    document = QDomDocument(QString());
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    QDomNode current = document;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depth == maxElementDepth) {
                reader.skipCurrentElement();
                break;
            }
            appendElement(reader, document, current);
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            current = current.parentNode();
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (depth > 0)
                appendCharacters(reader, document, current);
            break;
        case QXmlStreamReader::Comment:
            current.appendChild(document.createComment(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            current.appendChild(document.createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                                     reader.processingInstructionData().toString()));
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        document = QDomDocument();
        return false;
    }
    return true;
}

} // namespace HttpCommunication
