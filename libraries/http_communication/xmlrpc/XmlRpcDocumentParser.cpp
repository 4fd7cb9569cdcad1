#include "xmlrpc/XmlRpcDocumentParser.h"

#include "xmlrpc/XmlRpcMessage.h"

#include <QSet>
#include <QXmlStreamReader>

namespace HttpCommunication {

namespace {

// The open elements around the reader's position: how deep they are nested,
// and how many of them are arrays or structs.
struct OpenElements
{
    int depth = 0;
    int containers = 0;

    static bool isContainer(const QStringRef& name)
    {
        return name == QLatin1String("array") || name == QLatin1String("struct");
    }

    // False when the element would be nested beyond a bound.
    bool enter(const QStringRef& name)
    {
        if (isContainer(name))
            ++containers;
        return ++depth <= maxElementDepth && containers <= XmlRpcMessage::maxNestingDepth;
    }

    void leave(const QStringRef& name)
    {
        if (isContainer(name))
            --containers;
        --depth;
    }
};

bool refuse(QDomDocument& document)
{
    document = QDomDocument();
    return false;
}

// Appends character data, merging it into a preceding text node as the DOM
// parser does when an entity reference splits the text. True when a node was added.
bool appendCharacters(const QXmlStreamReader& reader, QDomDocument& document, QDomNode& parent)
{
    if (reader.isCDATA()) {
        parent.appendChild(document.createCDATASection(reader.text().toString()));
        return true;
    }
    if (reader.isWhitespace())
        return false;
    QDomNode last = parent.lastChild();
    if (last.isText() && !last.isCDATASection()) {
        QDomText text = last.toText();
        text.setData(text.data() + reader.text());
        return false;
    }
    parent.appendChild(document.createTextNode(reader.text().toString()));
    return true;
}

// Each name is kept once, as a document repeats a handful of names many times.
void appendElement(const QXmlStreamReader& reader, QDomDocument& document, QDomNode& current, QSet<QString>& names)
{
    const QString name = *names.insert(reader.qualifiedName().toString());
    current = current.appendChild(document.createElement(name));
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
    OpenElements open;
    QSet<QString> names;
    int nodes = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return refuse(document);
        case QXmlStreamReader::StartElement:
            if (!open.enter(reader.name()))
                return refuse(document);
            appendElement(reader, document, current, names);
            ++nodes;
            break;
        case QXmlStreamReader::EndElement:
            open.leave(reader.name());
            current = current.parentNode();
            break;
        case QXmlStreamReader::Characters:
            if (open.depth > 0 && appendCharacters(reader, document, current))
                ++nodes;
            break;
        case QXmlStreamReader::Comment:
            current.appendChild(document.createComment(reader.text().toString()));
            ++nodes;
            break;
        case QXmlStreamReader::ProcessingInstruction:
            current.appendChild(document.createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                                     reader.processingInstructionData().toString()));
            ++nodes;
            break;
        default:
            break;
        }
        if (nodes > maxDocumentNodes)
            return refuse(document);
    }
    if (reader.hasError())
        return refuse(document);
    return true;
}

} // namespace HttpCommunication
