#include "storage/xml_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zolu {

namespace {
FILE* g_reportStream = nullptr;
}

FILE* XmlReportStream() { return g_reportStream ? g_reportStream : stdout; }
void SetXmlReportStream(FILE* stream) { g_reportStream = stream; }


namespace {

// Scan-state bits; a pushed token's kind is the scan state at that moment.
enum ScanBits : unsigned {
  kInDoubleQuotes = 0x001,
  kInSingleQuotes = 0x002,
  kInTag = 0x004,
  kName = 0x008,
  kValue = 0x010,
  kContent = 0x020,
  kTagOpen = 0x040,
  kTagClose = 0x080,
  kEndOfInput = 0x400,
  kNothing = 0x800,
};

// Kinds a token may be committed with.
constexpr unsigned kAttrName = kInTag | kName;          // 0x0C
constexpr unsigned kAttrValue = kInTag | kValue;        // 0x14
constexpr unsigned kText = kContent;                    // 0x20
constexpr unsigned kOpenName = kInTag | kTagOpen;       // 0x44
constexpr unsigned kCloseToken = kInTag | kTagClose;    // 0x84
// After a tag name or a value, a name is expected; a token pushed in this state that is
// not followed by "=" keeps the TagOpen bit and so has no accepted kind (a valueless
// attribute, or the "?" that closes a declaration).
constexpr unsigned kExpectName = kInTag | kTagOpen | kName;  // 0x4C

// Deep nesting is refused rather than allowed to exhaust the stack.
constexpr int kMaxDepth = 200;

struct Token {
  const char* ptr;
  int length;
};

struct XmlReader {
  const char* end;
  const char* pos;
  Token pending;
  Token committed;
  unsigned state;
  unsigned committedKind;
  unsigned pendingKind;
  // Where the next token begins; the delimiter that ended a pushed token is scanned
  // again by the next call.
  const char* tokenStart;
  const char* buffer;
};

void Report(const char* text) { std::fprintf(XmlReportStream(), " Error %s!\n", text); }

void ReportName(const XmlNode* node, const Token& cur, const char* text) {
  std::fprintf(XmlReportStream(), " Name is %.*s\nCur is %.*s", static_cast<int>(node->nameLength), node->name ? node->name : "",
              cur.length, cur.ptr ? cur.ptr : "");
  Report(text);
}

bool Accepted(unsigned kind) {
  return kind == kAttrName || kind == kAttrValue || kind == kText || kind == kOpenName || kind == kCloseToken;
}

// One-token delay: the previously pending token is checked against the one committed
// before it, then committed.
int Push(XmlReader& r, const char* ptr, int length, unsigned kind) {
  if (kind == (kInTag | kName | kValue)) kind = kAttrName;
  // After a single-quoted value the next token starts at that value, so a name
  // pushed then would take in the value, its quotes and blanks.
  if ((kind == kAttrName || kind == kOpenName) && length > 0 &&
      (std::memchr(ptr, '\'', static_cast<size_t>(length)) || std::memchr(ptr, '"', static_cast<size_t>(length)))) {
    Report("quote in a name");
    return -1;
  }
  if (r.pendingKind != kNothing) {
    unsigned c = r.committedKind, p = r.pendingKind;
    const char* error = nullptr;
    if (c == kCloseToken && p != kCloseToken && p != kOpenName) error = "after tag close";
    else if (c == kAttrName && p != kAttrValue) error = "not value after vname";
    else if (c == kAttrValue && p == kAttrValue) error = "value after value";
    else if (c == kText && p == kOpenName) error = "open tag after content";
    else if (c == kOpenName && p == kAttrValue) error = "value after tag open";
    else if (!Accepted(p)) error = "unkown token";
    if (error) {
      Report(error);
      return -1;
    }
    r.committed = r.pending;
    r.committedKind = p;
  }
  r.pending = Token{ptr, length};
  r.pendingKind = kind;
  return 0;
}

bool IsControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// Scans until one token has been pushed, the end is reached, or an error found.
// Returns 0, or -1 on an error.
int NextToken(XmlReader& r) {
  while (r.pos < r.end) {
    const char* p = r.pos;
    const unsigned char c = static_cast<unsigned char>(*p);
    const int before = static_cast<int>(p - r.tokenStart);  // <= 0: nothing before
    const bool inQuotes = r.state & (kInDoubleQuotes | kInSingleQuotes);
    const bool inTag = r.state & kInTag;
    const bool afterOpen = p > r.buffer && p[-1] == '<';
    // Pushes the token before the delimiter at p, which the next call scans again.
    auto pushBefore = [&](unsigned kind) {
      int rc = Push(r, r.tokenStart, before, kind);
      r.tokenStart = p;
      return rc;
    };
    // Moves past the delimiter; the next token starts at `start`.
    auto step = [&](const char* start) {
      r.tokenStart = start;
      r.pos = p + 1;
    };

    if (IsControl(c)) {
      Report("found > 32");
      return -1;
    }
    if (inQuotes) {
      if (c == '\n' || c == '\r') {
        Report("CR or LF found after \"<\"");
        return -1;
      }
      if (c == '"' && (r.state & kInDoubleQuotes)) {
        r.state = kExpectName;
        r.pos = p + 1;
        int rc = Push(r, r.tokenStart, before, kAttrValue);
        r.tokenStart = p + 1;
        return rc;
      }
      if (c == '\'' && (r.state & kInSingleQuotes)) {
        // The token is not restarted after the closing quote, so whatever ends the next
        // token pushes a second value: single-quoted values are refused with "value
        // after value". The phone's own files only use double quotes.
        r.state = kAttrValue;
        r.pos = p + 1;
        return Push(r, r.tokenStart, before, kAttrValue);
      }
      r.pos = p + 1;
      continue;
    }
    if (!inTag) {
      if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
        if (c == ' ' || c == '\t') r.state = kContent;
        if (before > 0) return pushBefore(r.state);
        step(p + 1);
        continue;
      }
      if (c == '<') {
        if (before > 0) return pushBefore(kContent);
        r.state = kOpenName;
        step(p + 1);
        continue;
      }
      if (c == '>') {
        Report("<-not found");
        return -1;
      }
      r.pos = p + 1;
      continue;
    }
    // Inside a tag, outside quotes.
    switch (c) {
      case '\n':
      case '\r':
        Report("CR or LF found after \"<\"");
        return -1;
      case ' ':
      case '\t':
      case '=':
        if (afterOpen) {
          Report("TAB , SP or EQVAL found after '<'");
          return -1;
        }
        // "=" right after the element's name would make the name an attribute's
        // and leave the element nameless.
        if (c == '=' && r.state == kOpenName) {
          Report("\"=\" after the tag name");
          return -1;
        }
        // Elsewhere "=" would turn a closing tag or a value into an attribute name.
        if (c == '=' && !(r.state & kName)) {
          Report("\"=\" out of place");
          return -1;
        }
        if (c == '=') r.state = kInTag | kName | kValue;
        if (before > 0) return pushBefore(r.state);
        if (c != '=') r.state |= kName;
        step(p + 1);
        continue;
      case '<':
        Report("\"<\" found - after \"<\"");
        return -1;
      case '>':
        if (afterOpen) {
          Report("empty tag");
          return -1;
        }
        if (before > 0) return pushBefore(r.state);
        r.state = kContent;
        step(p + 1);
        continue;
      case '/':
        // A slash opens a closing tag or ends a self-closing one; anywhere else in
        // a tag it would cut a name in two and the writer could not save it back.
        if (!afterOpen && (p + 1 >= r.end || p[1] != '>')) {
          Report("\"/\" found inside a tag");
          return -1;
        }
        if (before > 0) return pushBefore(r.state);
        // A closing token keeps its slash.
        r.state = kCloseToken;
        step(p);
        continue;
      case '"':
      case '\'':
        // A quote that opens a value with no name token before it but the tag's:
        // its text would end up in the names around it.
        if (afterOpen || r.state == kOpenName || (before > 0 && !(r.state & kValue))) {
          Report("quote without \"=\"");
          return -1;
        }
        if (c == '\'') {
          r.state |= kInSingleQuotes;
          step(p + 1);
          continue;
        }
        r.state |= kInDoubleQuotes;
        step(p + 1);
        continue;
      default:
        r.pos = p + 1;
        continue;
    }
  }
  r.state = kEndOfInput;
  return Push(r, r.end, 0, kEndOfInput);
}

bool IsLoneSlash(const XmlReader& r, const Token& t) {
  return t.length == 1 && t.ptr[0] == '/' && t.ptr + 1 < r.end && t.ptr[1] == '>';
}

bool ClosesName(const Token& t, const XmlNode* node) {
  if (!node->name) return false;
  return t.length == static_cast<int>(node->nameLength) + 1 && t.ptr[0] == '/' &&
         std::memcmp(t.ptr + 1, node->name, node->nameLength) == 0;
}

XmlNode* NewNode() { return static_cast<XmlNode*>(std::calloc(1, sizeof(XmlNode))); }

int AddAttribute(XmlNode* node, const Token& name, const Token& value) {
  // Which of two equal names a lookup finds flips with every save, as the
  // writer reverses the list: such an element is refused.
  for (const XmlAttribute* o = node->attributes; o; o = o->next) {
    if (o->nameLength == static_cast<uint32_t>(name.length) &&
        std::memcmp(o->name, name.ptr, static_cast<size_t>(name.length)) == 0) {
      Report("attribute repeated");
      return -1;
    }
  }
  auto* a = static_cast<XmlAttribute*>(std::calloc(1, sizeof(XmlAttribute)));
  if (!a) return -1;
  a->name = const_cast<char*>(name.ptr);
  a->nameLength = static_cast<uint32_t>(name.length);
  a->value = const_cast<char*>(value.ptr);
  a->valueLength = static_cast<uint32_t>(value.length > 0 ? value.length : 0);
  a->next = node->attributes;
  node->attributes = a;
  return 0;
}

// Parses elements up to the end of the current list; nullptr on failure.
XmlNode* ParseElementList(XmlReader& r, int depth) {
  if (depth > kMaxDepth) return nullptr;
  XmlNode* head = NewNode();
  if (!head) return nullptr;
  XmlNode* node = head;
  bool failed = true;
  for (;;) {
    if (r.state == kEndOfInput) {
      failed = false;
      break;
    }
    if (NextToken(r) < 0) break;
    const Token& cur = r.committed;
    const unsigned c = r.committedKind, p = r.pendingKind;
    if (c == kOpenName) {
      node->name = const_cast<char*>(cur.ptr);
      node->nameLength = static_cast<uint32_t>(cur.length);
    }
    if ((c == kOpenName || c == kAttrValue) && p == kOpenName) {
      XmlNode* children = ParseElementList(r, depth + 1);
      if (!children || children->nameLength == 0) {
        FreeTree(children);
        break;
      }
      node->firstChild = children;
      continue;
    }
    if (c == kAttrName) {
      if (AddAttribute(node, cur, r.pending) < 0) break;
      continue;
    }
    if (c == kText) {
      if (!node->text) node->text = cur.ptr;
      node->textLength = static_cast<uint32_t>(cur.ptr + cur.length - node->text);
      continue;
    }
    if (c == kCloseToken && p == kOpenName) {
      if (!ClosesName(cur, node) && !IsLoneSlash(r, cur)) {
        ReportName(node, cur, "in name of brother");
        break;
      }
      XmlNode* sibling = NewNode();
      if (!sibling) break;
      node->next = sibling;
      node = sibling;
      continue;
    }
    if (c == kCloseToken && ClosesName(cur, node)) return head;
    if (p == kCloseToken && IsLoneSlash(r, cur) && cur.ptr[-1] != '<') return head;
  }
  if (!failed) {
    // A nested list of a complete file always ends before the input does (its parent's
    // closing tag is still to come), so the end of input inside one is a cut-off file.
    if (depth == 0 && r.committedKind == kCloseToken &&
        (IsLoneSlash(r, r.committed) || ClosesName(r.committed, node)))
      return head;
    ReportName(node, r.committed, "tag close name");
  }
  FreeTree(head);
  return nullptr;
}

// Parent and previous links, and a NUL after every name and value.
void Finish(XmlNode* first, XmlNode* parent) {
  XmlNode* prev = nullptr;
  for (XmlNode* n = first; n; n = n->next) {
    n->parent = parent;
    n->prev = prev;
    prev = n;
    if (n->name) n->name[n->nameLength] = 0;
    for (XmlAttribute* a = n->attributes; a; a = a->next) {
      if (a->name) a->name[a->nameLength] = 0;
      if (a->value) a->value[a->valueLength] = 0;
    }
    Finish(n->firstChild, n);
  }
}

XmlNode* ParseBuffer(char* buffer, size_t size) {
  const char* p = buffer;
  const char* end = buffer + size;
  while (p < end && IsXmlBlank(*p)) ++p;
  if (p >= end || *p != '<') {
    Report("invalid start of document");
    std::free(buffer);
    return nullptr;
  }
  XmlReader r{};
  r.end = end;
  r.pos = p;
  r.tokenStart = p;
  r.buffer = buffer;
  r.state = 0;
  r.committedKind = 0;
  r.pendingKind = kNothing;
  XmlNode* root = ParseElementList(r, 0);
  if (!root || root->nameLength == 0) {
    FreeTree(root);
    std::fputs("root is null", XmlReportStream());
    std::free(buffer);
    return nullptr;
  }
  Finish(root, nullptr);
  root->buffer = buffer;
  return root;
}

}  // namespace

XmlNode* ParseXmlText(const char* data, size_t size) {
  char* buffer = static_cast<char*>(std::calloc(size + 1, 1));
  if (!buffer) return nullptr;
  if (size) std::memcpy(buffer, data, size);
  return ParseBuffer(buffer, size);
}

XmlNode* ReadXmlFile(const char* path) {
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) {
    // No file yet is every first start, not a fault.
    if (!path || errno != ENOENT) std::fputs("xml file not found", XmlReportStream());
    return nullptr;
  }
  char* buffer = nullptr;
  size_t size = 0, capacity = 0;
  for (;;) {
    if (capacity - size < 4096) {
      size_t grown = capacity ? capacity * 2 : 8192;
      char* bigger = static_cast<char*>(std::realloc(buffer, grown + 1));
      if (!bigger) {
        std::free(buffer);
        std::fclose(f);
        return nullptr;
      }
      buffer = bigger;
      capacity = grown;
    }
    size_t n = std::fread(buffer + size, 1, capacity - size, f);
    size += n;
    if (n == 0) break;
  }
  std::fclose(f);
  std::memset(buffer + size, 0, capacity + 1 - size);
  return ParseBuffer(buffer, size);
}

}  // namespace zolu
