// Any bytes as config.xml or phonebook.xml. The reader stays inside the file;
// whatever it reads, the writer saves in a form read back as the same tree; the
// configuration walk, saved and loaded again, gives the same settings; the
// phone book reloads with the same entries; the ring melody renders or falls
// back without leaving its buffer.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/melody.h"
#include "platform/file_replace.h"
#include "storage/app_config.h"
#include "storage/codec_list.h"
#include "storage/config_file.h"
#include "storage/phone_book.h"
#include "storage/xml_reader.h"
#include "storage/xml_writer.h"

namespace {

using namespace zolu;

const std::string& Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/zolu-fuzz-xml-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    return std::string(pattern) + "/";
  }();
  return folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
  if (ReplaceFileContents(path.c_str(), data, size, 0644) != static_cast<int>(size)) std::abort();
}

// Names, attributes in document order, texts and children, as one string.
void Flatten(const XmlNode* first, bool reversed, std::string& out) {
  for (const XmlNode* n = first; n; n = n->next) {
    out += '<';
    out.append(n->name, n->nameLength);
    std::vector<std::string> attributes;
    for (const XmlAttribute* a = n->attributes; a; a = a->next)
      attributes.push_back(std::string(a->name, a->nameLength) + '=' + std::string(a->value ? a->value : "", a->valueLength));
    if (reversed) std::reverse(attributes.begin(), attributes.end());
    for (const std::string& a : attributes) out += ' ' + a + '\x01';
    out += '>';
    out.append(n->text ? n->text : "", n->textLength);
    Flatten(n->firstChild, reversed, out);
    out += "</>";
  }
}

std::string Settings() {
  LocalCodecList none{};
  std::string out;
  FormatConfig(out, none);
  return out;
}

std::string BookText(const PhoneBook& book) {
  std::string out;
  char line[512];
  XmlNodeList* groups = Groups(book);
  for (XmlNodeList* g = groups; g; g = g->next) {
    GroupDisplayText(g->node, line, sizeof line);
    out += std::string("G ") + line + '\n';
    XmlNodeList* contacts = Contacts(g->node);
    for (XmlNodeList* c = contacts; c; c = c->next) {
      ContactDisplayText(c->node, line, sizeof line);
      out += std::string("C ") + line + '\n';
    }
    FreeNodeList(contacts);
  }
  FreeNodeList(groups);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    SetXmlReportStream(std::fopen("/dev/null", "w"));
    return true;
  }();
  (void)ready;
  if (size > 16384) return 0;

  // The tree: read, write, read again.
  XmlNode* first = ParseXmlText(reinterpret_cast<const char*>(data), size);
  if (first) {
    std::string written;
    FormatXmlTree(written, first);
    XmlNode* second = ParseXmlText(written.data(), written.size());
    if (!second) std::abort();
    std::string a, b;
    Flatten(first, true, a);
    Flatten(second, false, b);
    if (a != b) std::abort();
    FreeTree(second);
    FreeTree(first);
  }

  // config.xml: loaded and saved as the phone does. The first save may still
  // normalise a hand-edited value (a flag digit "M" reads as 29, saved "29"
  // reads as 2); from then on every start and save keeps the settings.
  const std::string config = Folder() + "config.xml";
  ::unlink((config + ".bad").c_str());
  Write(config, data, size);
  std::string settings[3];
  for (std::string& now : settings) {
    ResetConfigForStart();
    LocalCodecList codecs{};
    int loaded = LoadConfig(config.c_str(), codecs);
    if (&now != settings && loaded != 1) std::abort();
    if (codecs.count < 1 || codecs.count > kMaxCodecs) std::abort();
    now = Settings();
    if (SaveConfig(config.c_str(), &codecs) < 0) std::abort();
  }
  if (settings[2] != settings[1]) std::abort();

  // The ring melody the file named.
  static int16_t* samples = new int16_t[kMelodyBufferBytes / 2];
  char melody[sizeof appConfig.melody];
  std::memcpy(melody, appConfig.melody, sizeof melody);
  melody[sizeof melody - 1] = 0;
  int rendered = RenderMelodyOrFallback(samples, kMelodyBufferBytes, melody, sizeof melody);
  if (rendered < 0 || rendered > kMelodyBufferBytes) std::abort();

  // phonebook.xml: loaded, saved, loaded again with the same entries.
  const std::string bookPath = Folder() + "phonebook.xml";
  ::unlink((bookPath + ".bad").c_str());
  Write(bookPath, data, size);
  PhoneBook book;
  if (LoadPhoneBook(book, bookPath.c_str()) == 1) {
    const std::string entries = BookText(book);
    if (SavePhoneBook(book) < 0) std::abort();
    PhoneBook reread;
    if (LoadPhoneBook(reread, bookPath.c_str()) != 1) std::abort();
    if (BookText(reread) != entries) std::abort();
    FreePhoneBook(reread);
  }
  FreePhoneBook(book);
  return 0;
}
