/*
 * Builds the whole document in a string and hands it to ReplaceFileContents in one call.
 * FormatXmlTree walks a sibling chain in a loop and recurses for children, so stack use grows with
 * nesting, not with the number of siblings. Values and text pass through the two Append functions,
 * while names are copied as they are.
 */
#include "storage/xml_writer.h"

#include "platform/file_replace.h"

namespace zolu {

void AppendXmlValue(std::string& out, const char* value, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if (c == '"') out += '\'';
    else if (IsXmlControl(c)) out += ' ';
    else out += static_cast<char>(c);
  }
}

void AppendXmlText(std::string& out, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // Without the cast, bytes from 0x80 up could compare as negative, count as control bytes and
    // be lost as spaces.
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Line breaks are fine in text outside a tag.
    if (c == '<') out += '(';
    else if (c == '>') out += ')';
    else if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') out += ' ';
    else out += static_cast<char>(c);
  }
}

void FormatXmlTree(std::string& out, const XmlNode* first, int depth) {
  for (const XmlNode* n = first; n; n = n->next) {
    for (int i = 0; i < depth; ++i) out += "   ";
    out += '<';
    out.append(n->name ? n->name : "", n->nameLength);
    for (const XmlAttribute* a = n->attributes; a; a = a->next) {
      out += ' ';
      out.append(a->name ? a->name : "", a->nameLength);
      out += "=\"";
      AppendXmlValue(out, a->value ? a->value : "", a->valueLength);
      out += '"';
    }
    const bool hasText = n->text && n->textLength > 0;
    if (!hasText && !n->firstChild) {
      out += "/>\r\n";
      continue;
    }
    out += '>';
    // Text wins over children: an element with both is written with its text alone.
    if (hasText) {
      AppendXmlText(out, n->text, n->textLength);
      out += "\r\n";
    } else {
      out += "\r\n";
      FormatXmlTree(out, n->firstChild, depth + 1);
    }
    for (int i = 0; i < depth; ++i) out += "   ";
    out += "</";
    out.append(n->name ? n->name : "", n->nameLength);
    out += ">\r\n";
  }
}

int WriteXmlFile(const char* path, const XmlNode* first) {
  std::string out;
  FormatXmlTree(out, first);
  return ReplaceFileContents(path, out.data(), out.size(), 0644);
}

}  // namespace zolu
