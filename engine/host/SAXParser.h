#pragma once

#include <cstddef>

namespace tinyxml2 {
class XMLVisitor;
}

namespace engine {

class SAXParser;

// Receives the events of an XML walk. `atts` holds name, value, name, value,
// ... in document order and ends with a null pointer.
class SAXDelegator {
public:
    virtual ~SAXDelegator() {}
    virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    virtual void textHandler(void* ctx, const char* s, int len) = 0;
};

class SAXParser {
public:
    SAXParser();
    ~SAXParser();

    // The text is always taken as UTF-8.
    bool init(const char* encoding);
    // Walks the document tinyxml2 builds from the bytes; a parse error is not
    // reported, the walk covers whatever was parsed.
    bool parse(const char* xmlData, size_t dataLength);
    void setDelegator(SAXDelegator* delegator);

    // Entry points of the walk.
    static void startElement(void* ctx, const unsigned char* name, const unsigned char** atts);
    static void endElement(void* ctx, const unsigned char* name);
    static void textHandler(void* ctx, const unsigned char* name, int len);

private:
    SAXDelegator* _delegator;
};

} // namespace engine
