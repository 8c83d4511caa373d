/*
 * Feeds an XML document to a SAXDelegator as start, end and text events. parse() has tinyxml2
 * build the whole document in memory, then walks it with an XmlSaxHander, whose callbacks go
 * through the static entry points of SAXParser. Those take the parser back out of ctx and forward
 * to its delegator. The delegator must be set before parse(), because events that find none are
 * dropped.
 */
#include "engine/host/SAXParser.h"

#include <tinyxml2.h>

#include <cstring>
#include <vector>

namespace engine {

// The walk that turns a tinyxml2 document into delegator events.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(SAXParser* parser) : _parser(parser) {}

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* firstAttribute) override {
        // The array dies with this call and its strings belong to the document local to parse(),
        // so a delegator must copy what it keeps. For a="1" b="2" it holds a, 1, b, 2, null.
        std::vector<const char*> attrs;
        for (const tinyxml2::XMLAttribute* a = firstAttribute; a; a = a->Next()) {
            attrs.push_back(a->Name());
            attrs.push_back(a->Value());
        }
        attrs.push_back(nullptr);
        SAXParser::startElement(_parser, reinterpret_cast<const unsigned char*>(element.Value()),
                                reinterpret_cast<const unsigned char**>(attrs.data()));
        // True lets tinyxml2 go on into the children; false would cut the walk short.
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override {
        SAXParser::endElement(_parser, reinterpret_cast<const unsigned char*>(element.Value()));
        return true;
    }

    bool Visit(const tinyxml2::XMLText& text) override {
        const char* value = text.Value();
        SAXParser::textHandler(_parser, reinterpret_cast<const unsigned char*>(value), static_cast<int>(strlen(value)));
        return true;
    }

private:
    SAXParser* _parser;
};

SAXParser::SAXParser() : _delegator(nullptr) {}

SAXParser::~SAXParser() {}

bool SAXParser::init(const char* /*encoding*/) { return true; }

bool SAXParser::parse(const char* xmlData, size_t dataLength) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    doc.Parse(xmlData, dataLength);
    XmlSaxHander handler(this);
    return doc.Accept(&handler);
}

void SAXParser::setDelegator(SAXDelegator* delegator) { _delegator = delegator; }

void SAXParser::startElement(void* ctx, const unsigned char* name, const unsigned char** atts) {
    // The cast is unchecked, so ctx must be the SAXParser itself.
    SAXParser* parser = static_cast<SAXParser*>(ctx);
    if (parser->_delegator) {
        parser->_delegator->startElement(ctx, reinterpret_cast<const char*>(name),
                                         reinterpret_cast<const char**>(atts));
    }
}

void SAXParser::endElement(void* ctx, const unsigned char* name) {
    SAXParser* parser = static_cast<SAXParser*>(ctx);
    if (parser->_delegator) parser->_delegator->endElement(ctx, reinterpret_cast<const char*>(name));
}

void SAXParser::textHandler(void* ctx, const unsigned char* name, int len) {
    SAXParser* parser = static_cast<SAXParser*>(ctx);
    if (parser->_delegator) parser->_delegator->textHandler(ctx, reinterpret_cast<const char*>(name), len);
}

} // namespace engine
