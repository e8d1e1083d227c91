/*
 * Checks how settings travel from config.xml into the global appConfig and a codec list, and back
 * to a file through SaveConfig. Most tests edit the text of a stored default file, load it, and
 * compare the values in memory with the bytes of a new save. A load gives 1 when the file was read
 * and 0 when the defaults were written in its place. Since appConfig outlives a test, the fixture
 * resets it first. Rules for older files apply during the load, and ApplyShellConfigRules runs
 * after it to settle what a first start changes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "storage/config_file.h"
#include "storage/host_defaults.h"
#include "storage/melodies.h"
#include "storage_test_files.h"

namespace zolu {
namespace {

using test::Fixture;
using test::ReadBytes;
using test::WriteBytes;

// Pointers cannot become ints, so the braces pick the range constructor: the first count payload
// types, in their order.
std::vector<int> Payloads(const LocalCodecList& list) { return {list.payload, list.payload + list.count}; }

// Applies the edits one after another, each to the first match in the result of those before it. A
// text that is not found fails the test and changes nothing, so a change in the default file
// cannot quietly empty a case.
std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
  for (const auto& [from, to] : edits) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

class ConfigFileTest : public test::StorageTest {
 protected:
  // appConfig keeps its values from one test to the next, so it is reset here, together with the
  // codec list.
  void SetUp() override {
    test::StorageTest::SetUp();
    ResetConfigForStart();
    codecs_ = LocalCodecList{};
    path_ = folder_.File("config.xml");
  }
  // A fresh start over the given file contents.
  int LoadFrom(const std::string& bytes) {
    WriteBytes(path_, bytes);
    return Load();
  }
  int Load() { return test::LoadConfigQuietly(path_, codecs_); }
  // Saves to a second file, so path_ stays as the load left it. Tests that check whether a load
  // rewrote its file depend on this.
  std::string Saved() {
    std::string out = folder_.File("saved.xml");
    EXPECT_GT(SaveConfig(out.c_str(), &codecs_), 0);
    return ReadBytes(out);
  }
  // Filled by the load and handed to the save, which is how the codec order of a file gets back
  // into the next one.
  LocalCodecList codecs_{};
  std::string path_;
};

TEST_F(ConfigFileTest, FirstStartWritesTheDefaultLayout) {
  // The folder has no config.xml yet, so the load writes one and gives 0.
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(ReadBytes(path_), ReadBytes(Fixture("default_config.xml")));
  // 13 and 101 are missing here; they appear at the end once a file has been read, as in the next
  // test.
  EXPECT_EQ(Payloads(codecs_), (std::vector<int>{3, 120, 18, 0, 8}));
  // The rules for a file older than version 2 apply after the file was written.
  EXPECT_EQ(appConfig.outputVolume, 180u);
  // The file just written holds 0 for this setting and 160 for the output volume, so memory and
  // file differ after a first start.
  EXPECT_EQ(appConfig.alertOnMsg, 10);
  EXPECT_EQ(appConfig.sipport, 5060);
  EXPECT_EQ(appConfig.rtpport, 16384);
  EXPECT_EQ(appConfig.autoLogin, 1);
  EXPECT_EQ(appConfig.useStun, 1);
  EXPECT_STREQ(appConfig.registrarHost, kDefaultRegistrarHost);
  EXPECT_STREQ(appConfig.stunServer, kDefaultStunServer);
  EXPECT_STREQ(appConfig.sipDomain, kDefaultSipDomain);
  EXPECT_STREQ(appConfig.webHost, kDefaultWebHost);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // No bit for the group or for others may be set: 0600 passes, while 0640 would leave 040.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(ConfigFileTest, ReadingTheDefaultFileAndSavingGivesTheSameBytes) {
  const std::string defaults = ReadBytes(Fixture("default_config.xml"));
  ASSERT_FALSE(defaults.empty());
  EXPECT_EQ(LoadFrom(defaults), 1);
  // The default file lists 0 and 8 in this order, and the load puts 13 and 101 behind them.
  EXPECT_EQ(Payloads(codecs_), (std::vector<int>{3, 120, 18, 0, 8, 13, 101}));
  EXPECT_EQ(Saved(), defaults);
  EXPECT_EQ(ReadBytes(path_), defaults);  // loading a readable file does not write it
}

TEST_F(ConfigFileTest, NamesInCapitalsReadTheSame) {
  const std::string defaults = ReadBytes(Fixture("default_config.xml"));
  // The new values all differ from the defaults, so a name that is not recognised in capitals
  // would show as an unchanged setting.
  std::string edited = Replaced(defaults, {{"loginname=\"\"", "loginname=\"alice\""},
                                           {"expires=\"3600\"", "expires=\"600\""},
                                           {"dnd=\"false\"", "dnd=\"true\""},
                                           {"alertOnMsg=\"0\"", "alertOnMsg=\"7\""},
                                           {"output=\"160\"", "output=\"120\""},
                                           {"rtpport=\"16384\"", "rtpport=\"20000\""}});
  ASSERT_EQ(LoadFrom(edited), 1);
  // The lower-case file sets the expectation, and the same file in capitals must lead to the same
  // save.
  const std::string expected = Saved();
  // Upper-case every element and attribute name (everything outside quotes).
  std::string upper = edited;
  bool quoted = false;
  for (char& c : upper) {
    // Values in quotes are data and keep their case; the flag flips at every quote because no
    // value here contains one. The melody notes stand outside quotes and are raised too, yet the
    // save matches, since it writes the built-in notes.
    if (c == '"') quoted = !quoted;
    else if (!quoted && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  // Makes sure the names really were raised; otherwise the test would just load the first file
  // again.
  ASSERT_NE(upper.find("LOGINNAME=\"alice\""), std::string::npos);
  ASSERT_EQ(LoadFrom(upper), 1);
  EXPECT_STREQ(appConfig.loginname, "alice");
  EXPECT_EQ(appConfig.expires, 600u);
  EXPECT_EQ(appConfig.rtpport, 20000);
  EXPECT_EQ(Saved(), expected);
}

// The fixed playout delay is kept only while it is chosen: turned off again, the file is
// the default one byte for byte.
TEST_F(ConfigFileTest, FixedPlayoutRoundTripsAndAdaptiveStaysOut) {
  const std::string defaults = ReadBytes(Fixture("default_config.xml"));
  ASSERT_EQ(LoadFrom(defaults), 1);
  EXPECT_EQ(appConfig.playoutFixed, 0);
  appConfig.playoutFixed = 1;
  const std::string fixed = Saved();
  // Without this check a setting that was never written could pass as a round trip of the default.
  EXPECT_NE(fixed, defaults);
  ASSERT_EQ(LoadFrom(fixed), 1);
  EXPECT_EQ(appConfig.playoutFixed, 1);
  EXPECT_EQ(Saved(), fixed);
  appConfig.playoutFixed = 0;
  EXPECT_EQ(Saved(), defaults);
}

// The user's own SIP service: kept as extra attributes only when it differs from the
// built-in hosts, read at start, and beaten by the command line for one run.
TEST_F(ConfigFileTest, OwnServiceRoundTripsAndDefaultsStayOut) {
  const std::string defaults = ReadBytes(Fixture("default_config.xml"));
  ASSERT_EQ(LoadFrom(defaults), 1);
  // A port is part of the host text and has to survive the round trip with it.
  SetOwnHost(kHostRegistrar, "sip.example.org:5070");
  SetOwnHost(kHostDomain, "example.org");
  SetOwnHost(kHostStun, "stun.example.org");
  const std::string own = Saved();
  for (const char* attribute : {"host=\"sip.example.org:5070\"", "domain=\"example.org\"",
                                "stunServer=\"stun.example.org\""})
    EXPECT_NE(own.find(attribute), std::string::npos) << attribute;

  ASSERT_EQ(LoadFrom(own), 1);
  EXPECT_STREQ(appConfig.registrarHost, "sip.example.org:5070");
  EXPECT_STREQ(appConfig.sipDomain, "example.org");
  EXPECT_STREQ(appConfig.stunServer, "stun.example.org");
  EXPECT_EQ(Saved(), own);

  // Setting a host back to its built-in value removes the attribute, so the file equals the
  // default one again.
  SetOwnHost(kHostRegistrar, kDefaultRegistrarHost);
  SetOwnHost(kHostDomain, kDefaultSipDomain);
  SetOwnHost(kHostStun, kDefaultStunServer);
  EXPECT_EQ(Saved(), defaults);

  // Given on the command line, a host is used for this run; the file keeps its own.
  WriteBytes(path_, own);
  ResetConfigForStart();
  codecs_ = LocalCodecList{};
  // The values are placed before the load, and the bits in hostsFromCommandLine tell the load
  // which hosts to leave alone.
  std::snprintf(appConfig.registrarHost, sizeof appConfig.registrarHost, "127.0.0.1:5999");
  // An empty STUN server counts as given, because the bit decides and not the text.
  appConfig.stunServer[0] = 0;
  appConfig.hostsFromCommandLine = kHostRegistrar | kHostStun;
  testing::internal::CaptureStdout();
  ASSERT_EQ(LoadConfig(path_.c_str(), codecs_), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(appConfig.registrarHost, "127.0.0.1:5999");
  EXPECT_STREQ(appConfig.stunServer, "");
  // The domain has no bit set, so it comes from the file.
  EXPECT_STREQ(appConfig.sipDomain, "example.org");
  // The save writes the hosts of the file, not those in use, so a run with other hosts does not
  // change the user's service.
  EXPECT_EQ(Saved(), own);
}

// One edit of the default file and what must hold after it is loaded and saved again.
struct RuleCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> edits;  // applied to the default file
  std::function<void(const std::string& saved, const LocalCodecList& codecs)> check;
};

TEST_F(ConfigFileTest, LoadingRules) {
  // These lines are searched for in the file, so spacing, spelling and line ends must match it
  // byte for byte.
  const std::string pcmu = "         <codec id=\"0\"  name=\"PCMU\" bitrate=\"8000\" chanels=\"1\"/>\r\n";
  const std::string pcma = "         <codec id=\"8\"  name=\"PCMA\" bitrate=\"8000\" chanels=\"1\"/>\r\n";
  const std::string melodyLines = std::string("      <melody name=\"") + kBuiltInMelodies[0].name +
                                  "\">8C(32),Db,D,Eb,E</melody>\r\n      <melody name=\"" +
                                  kBuiltInMelodies[1].name + "\">3C(16),Db,D,Eb,E,P</melody>\r\n";
  // The same two lines in the other order, for the case where the second melody is the current
  // one.
  const std::string secondFirst = std::string("      <melody name=\"") + kBuiltInMelodies[1].name +
                                  "\">3C(16),Db,D,Eb,E,P</melody>\r\n      <melody name=\"" +
                                  kBuiltInMelodies[0].name + "\">8C(32),Db,D,Eb,E</melody>\r\n";
  // Builds a check for one expected number. The number is captured by value because the check runs
  // after this call has returned.
  auto expires = [](uint32_t v) { return [v](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.expires, v); }; };
  // expires is held between 300 and 86400, except that 0 gives the default 3600, and 0x258 is read
  // as 600. For alertOnMsg, 11 is kept while 12 and -1 become 10. An output volume of 250 is above
  // the limit of 200 and becomes 180.
  const RuleCase cases[] = {
      {"expires 100", {{"expires=\"3600\"", "expires=\"100\""}}, expires(300)},
      {"expires 0", {{"expires=\"3600\"", "expires=\"0\""}}, expires(3600)},
      {"expires 100000", {{"expires=\"3600\"", "expires=\"100000\""}}, expires(86400)},
      {"expires 299", {{"expires=\"3600\"", "expires=\"299\""}}, expires(300)},
      {"expires 300", {{"expires=\"3600\"", "expires=\"300\""}}, expires(300)},
      {"expires 86400", {{"expires=\"3600\"", "expires=\"86400\""}}, expires(86400)},
      {"expires in hexadecimal", {{"expires=\"3600\"", "expires=\"0x258\""}}, expires(600)},
      {"autorun False", {{"autorun=\"true\"", "autorun=\"False\""}},
       [](const std::string& saved, const LocalCodecList&) {
         // autorun is turned off by "false" in any case, and other text leaves it on. useStun
         // works the other way round: "true" turns it on and other text turns it off.
         EXPECT_EQ(appConfig.autorun, 0);
         EXPECT_NE(saved.find("autorun=\"false\""), std::string::npos);
       }},
      {"autorun other text", {{"autorun=\"true\"", "autorun=\"no\""}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.autorun, 1); }},
      {"useStun TRUE", {{"useStun=\"true\"", "useStun=\"TRUE\""}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.useStun, 1); }},
      {"useStun other text", {{"useStun=\"true\"", "useStun=\"yes\""}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.useStun, 0); }},
      {"useStun other text in an old file", {{"useStun=\"true\"", "useStun=\"yes\""}, {"vers=\"2\"", "vers=\"1\""}},
       [](const std::string&, const LocalCodecList&) {
         // The same "yes" that turns STUN off in a version 2 file has no effect in a version 1
         // file, where STUN, the output volume and the message alert get fixed values.
         EXPECT_EQ(appConfig.useStun, 1);
         EXPECT_EQ(appConfig.outputVolume, 180u);
         EXPECT_EQ(appConfig.alertOnMsg, 10);
       }},
      {"auto off", {{"auto=\"on\"", "auto=\"off\""}},
       [](const std::string& saved, const LocalCodecList&) {
         // Only "on", in either case, keeps the automatic login; "onn" shows that the whole text
         // must match, not just its start.
         EXPECT_EQ(appConfig.autoLogin, 0);
         EXPECT_NE(saved.find("auto=\"off\""), std::string::npos);
       }},
      {"auto ON", {{"auto=\"on\"", "auto=\"ON\""}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.autoLogin, 1); }},
      {"auto onn", {{"auto=\"on\"", "auto=\"onn\""}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.autoLogin, 0); }},
      {"codecs 8 then 0", {{pcmu + pcma, pcma + pcmu}},
       [&](const std::string& saved, const LocalCodecList& codecs) {
         // 3, 120 and 18 stay in front and 13 and 101 at the end; the file decides the order of 0
         // and 8 between them.
         EXPECT_EQ(Payloads(codecs), (std::vector<int>{3, 120, 18, 8, 0, 13, 101}));
         EXPECT_NE(saved.find(pcma + pcmu), std::string::npos);
       }},
      {"only PCMA", {{pcmu, ""}},
       [&](const std::string& saved, const LocalCodecList& codecs) {
         // A codec missing from the file is not added back, neither in memory nor in the save.
         EXPECT_EQ(Payloads(codecs), (std::vector<int>{3, 120, 18, 8, 13, 101}));
         EXPECT_EQ(saved.find(pcmu), std::string::npos);
       }},
      {"curstatus 486", {{"curstatus=\"0\"", "curstatus=\"486\""}},
       [](const std::string& saved, const LocalCodecList&) {
         // The status is read, but the save writes 0, so it does not carry over to the next start.
         EXPECT_EQ(appConfig.curstatus, 486);
         EXPECT_NE(saved.find("curstatus=\"0\""), std::string::npos);
       }},
      {"no melody", {{melodyLines, ""}},
       [&](const std::string& saved, const LocalCodecList&) {
         // Without melodies in the file none is current, yet the save writes both built-in ones
         // again.
         EXPECT_STREQ(appConfig.melody, "");
         EXPECT_NE(saved.find(melodyLines), std::string::npos);
       }},
      {"custom melody", {{"8C(32),Db,D,Eb,E</melody>", "4C,D,E</melody>"}},
       [&](const std::string& saved, const LocalCodecList&) {
         // Changed notes are used for this run, while the save writes the built-in notes in their
         // place.
         EXPECT_STREQ(appConfig.melody, "4C,D,E");
         EXPECT_NE(saved.find(melodyLines), std::string::npos);
         EXPECT_EQ(saved.find("4C,D,E"), std::string::npos);
       }},
      {"second melody current", {{melodyLines, secondFirst}},
       [&](const std::string& saved, const LocalCodecList&) {
         // The first melody in the file is the current one, and the save keeps it first.
         EXPECT_STREQ(appConfig.melody, "3C(16),Db,D,Eb,E,P");
         EXPECT_NE(saved.find(secondFirst), std::string::npos);
       }},
      {"alertOnMsg 12", {{"alertOnMsg=\"0\"", "alertOnMsg=\"12\""}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.alertOnMsg, 10); }},
      {"alertOnMsg -1", {{"alertOnMsg=\"0\"", "alertOnMsg=\"-1\""}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.alertOnMsg, 10); }},
      {"alertOnMsg 11", {{"alertOnMsg=\"0\"", "alertOnMsg=\"11\""}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.alertOnMsg, 11); }},
      {"colours", {{"inMsgCol=\"16,138,215\"", "inMsgCol=\"1,2,3\""}},
       [](const std::string& saved, const LocalCodecList&) {
         // The first number goes into the lowest byte: 1 + 512 + 196608 = 197121. The save splits
         // it into the same three numbers.
         EXPECT_EQ(appConfig.inMsgCol, 1u + 2u * 256 + 3u * 65536);
         EXPECT_NE(saved.find("inMsgCol=\"1,2,3\" outMsgCol=\"130,52,0\" "), std::string::npos);
       }},
      {"output volume above 200", {{"output=\"160\"", "output=\"250\""}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.outputVolume, 180u); }},
      {"input volume without a capture device (the default device)", {{"input=\"100\"", "input=\"50\""}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.inputVolume, 50u); }},
      {"input volume with a capture device", {{"input=\"100\"", "input=\"50\""}, {"capture=\"\"", "capture=\"Mic\""}},
       [](const std::string&, const LocalCodecList&) {
         EXPECT_EQ(appConfig.inputVolume, 50u);
         EXPECT_STREQ(appConfig.captureDevice, "Mic");
       }},
      {"capture and play are always on", {{"capture=\"true\" play=\"true\"", "capture=\"false\" play=\"false\""}},
       [](const std::string&, const LocalCodecList&) {
         // The file says false for both, and both are still on after the load.
         EXPECT_EQ(appConfig.capture, 1);
         EXPECT_EQ(appConfig.play, 1);
       }},
      {"natip written only when set", {{"ringWCA=\"false\"", "ringWCA=\"false\" natip=\" 192.0.2.7 \""}},
       [](const std::string& saved, const LocalCodecList&) {
         // The spaces around the address are trimmed, and the save places the attribute between
         // ringWCA and useStun.
         EXPECT_STREQ(appConfig.natip, "192.0.2.7");
         EXPECT_NE(saved.find("ringWCA=\"false\" natip=\"192.0.2.7\" useStun=\"true\""), std::string::npos);
       }},
      {"sip port and cseq", {{"sipport=\"5060\" cseq=\"0\"", "sipport=\"5070\" cseq=\"812\""}},
       [](const std::string& saved, const LocalCodecList&) {
         EXPECT_EQ(appConfig.sipport, 5070);
         EXPECT_EQ(appConfig.cseq, 812u);
         EXPECT_NE(saved.find("<sip sipport=\"5070\" cseq=\"812\">"), std::string::npos);
       }},
      {"a text of 127 characters is ignored",
       {{"fromname=\"\"", "fromname=\"" + std::string(127, 'f') + "\""}, {"email=\"\"", "email=\"" + std::string(126, 'e') + "\""}},
       [](const std::string&, const LocalCodecList&) {
         // 126 characters are the most that is taken. A longer text is dropped as a whole, not
         // cut, so the field stays empty.
         EXPECT_STREQ(appConfig.fromname, "");
         EXPECT_EQ(std::string(appConfig.email), std::string(126, 'e'));
       }},
      {"unknown elements are transparent",
       {{"   <sip sipport", "   <extra>\r\n   <sip sipport"}, {"   </sip>\r\n", "   </sip>\r\n   </extra>\r\n"},
        {"sipport=\"5060\"", "sipport=\"5080\""}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.sipport, 5080); }},
      {"playout fixed", {{"capture=\"true\" play=\"true\">", "capture=\"true\" play=\"true\" playout=\"fixed\">"}},
       [](const std::string& saved, const LocalCodecList&) {
         EXPECT_EQ(appConfig.playoutFixed, 1);
         EXPECT_NE(saved.find("<audio rtpport=\"16384\" capture=\"true\" play=\"true\" playout=\"fixed\">\r\n"),
                   std::string::npos);
       }},
      {"playout FIXED in capitals", {{"play=\"true\">", "play=\"true\" PLAYOUT=\"FIXED\">"}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.playoutFixed, 1); }},
      {"playout adaptive is the default and not written", {{"play=\"true\">", "play=\"true\" playout=\"adaptive\">"}},
       [](const std::string& saved, const LocalCodecList&) {
         EXPECT_EQ(appConfig.playoutFixed, 0);
         EXPECT_EQ(saved.find("playout"), std::string::npos);
       }},
      {"playout other text is adaptive", {{"play=\"true\">", "play=\"true\" playout=\"fixedd\">"}},
       [](const std::string& saved, const LocalCodecList&) {
         // "fixedd" begins with the right word but is not equal to it, so the delay stays
         // adaptive.
         EXPECT_EQ(appConfig.playoutFixed, 0);
         EXPECT_EQ(saved.find("playout"), std::string::npos);
       }},
      {"playout outside the audio element is not read", {{"<sdp>", "<sdp playout=\"fixed\">"}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.playoutFixed, 0); }},
      {"attributes outside their element are not read", {{"<cfg vers=\"2\">", "<cfg vers=\"2\" sipport=\"7000\">"}},
       [](const std::string&, const LocalCodecList&) { EXPECT_EQ(appConfig.sipport, 5060); }},
  };
  const std::string defaults = ReadBytes(Fixture("default_config.xml"));
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case edits a new copy of the default text, so no edit carries over to the next case.
    ASSERT_EQ(LoadFrom(Replaced(defaults, c.edits)), 1);
    // The save runs before the check does, so the check sees its text together with appConfig as
    // it is after saving.
    c.check(Saved(), codecs_);
  }
}

TEST_F(ConfigFileTest, AReadableFileWithAnotherRootSetsNothing) {
  // The sipport inside this list belongs to no settings element, so it must not reach appConfig.
  const std::string book = "<list>\r\n   <group name=\"x\" sipport=\"5060\"/>\r\n</list>\r\n";
  EXPECT_EQ(LoadFrom(book), 1);
  EXPECT_EQ(appConfig.sipport, 0);
  EXPECT_EQ(appConfig.rtpport, 0);
  EXPECT_EQ(appConfig.ringVolume, 0u);
  EXPECT_EQ(appConfig.expires, 3600u);  // the start value
  EXPECT_EQ(appConfig.autorun, 1);
  EXPECT_EQ(appConfig.useStun, 1);  // version below 2
  // No codec was listed, so 0 and 8 are absent and just the fixed entries remain.
  EXPECT_EQ(Payloads(codecs_), (std::vector<int>{3, 120, 18, 13, 101}));
  EXPECT_EQ(ReadBytes(path_), book);  // not rewritten
}

TEST_F(ConfigFileTest, AnUnreadableFileGetsTheDefaultsAndIsKeptAside) {
  // The text breaks off inside a tag, as after a write that was cut short.
  const std::string garbage = "<cfg vers=\"2\">\r\n   <user loginname=\"bob\"";
  EXPECT_EQ(LoadFrom(garbage), 0);
  EXPECT_EQ(ReadBytes(path_), ReadBytes(Fixture("default_config.xml")));
  EXPECT_EQ(ReadBytes(path_ + ".bad"), garbage);
  // The name bob came before the break, but nothing of an unreadable file is kept in the settings.
  EXPECT_STREQ(appConfig.loginname, "");
  EXPECT_EQ(appConfig.sipport, 5060);
}

TEST_F(ConfigFileTest, SaveFailsQuietlyWhenTheFileCannotBeCreated) {
  Load();
  // The folder does not exist, so the file cannot be created, and the caller learns of it by -1.
  EXPECT_EQ(SaveConfig("/nonexistent-folder/config.xml"), -1);
}

TEST_F(ConfigFileTest, ShellRules) {
  // A version 2 file with all three volumes at zero, and with an alert and autorun setting that
  // the user chose.
  ASSERT_EQ(LoadFrom(Replaced(ReadBytes(Fixture("default_config.xml")),
                              {{"capture=\"\"", "capture=\"Mic\""},
                               {"input=\"100\" output=\"160\" ring=\"150\"", "input=\"0\" output=\"0\" ring=\"0\""},
                               {"alertOnMsg=\"0\"", "alertOnMsg=\"4\""},
                               {"autorun=\"true\"", "autorun=\"false\""}})),
            1);
  EXPECT_EQ(ApplyShellConfigRules(), 0);
  // Zero volumes do not remain: output becomes 180, input 100 and ring 150. The two chosen
  // settings below are kept.
  EXPECT_EQ(appConfig.outputVolume, 180u);
  EXPECT_EQ(appConfig.inputVolume, 100u);
  EXPECT_EQ(appConfig.ringVolume, 150u);
  EXPECT_EQ(appConfig.alertOnMsg, 4);
  EXPECT_EQ(appConfig.autorun, 0);

  // No capture device named is the default device, not a first start: the
  // user's settings stay.
  const std::string noDevice = Replaced(ReadBytes(Fixture("default_config.xml")),
                                        {{"alertOnMsg=\"0\"", "alertOnMsg=\"4\""},
                                         {"autorun=\"true\"", "autorun=\"false\""},
                                         {"useStun=\"true\"", "useStun=\"false\""},
                                         {"auto=\"on\"", "auto=\"off\""}});
  ASSERT_EQ(LoadFrom(noDevice), 1);
  EXPECT_EQ(ApplyShellConfigRules(), 0);
  EXPECT_EQ(appConfig.alertOnMsg, 4);
  EXPECT_EQ(appConfig.autorun, 0);
  EXPECT_EQ(appConfig.useStun, 0);
  EXPECT_EQ(appConfig.autoLogin, 0);

  // A file of an older version is a first start of this one.
  ASSERT_EQ(LoadFrom(Replaced(noDevice, {{"<cfg vers=\"2\">", "<cfg vers=\"1\">"}})), 1);
  // The edits are those of noDevice, and the version alone makes this a first start. The four
  // settings therefore take their first-start values in place of the user's: alertOnMsg ends at 0,
  // not at the 4 of the file.
  EXPECT_EQ(ApplyShellConfigRules(), 1);
  EXPECT_EQ(appConfig.alertOnMsg, 0);
  EXPECT_EQ(appConfig.autorun, 1);
  EXPECT_EQ(appConfig.useStun, 1);
  EXPECT_EQ(appConfig.autoLogin, 1);

  // No file at all: the first start.
  std::remove(path_.c_str());
  // The load writes a default file, and the rules must still treat this as a first start although
  // a file now exists.
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(ApplyShellConfigRules(), 1);
}

// What a text setting reads back as after a save: the bytes the reader cannot hold in
// a value replaced, then trimmed; a value of 127 characters or more is not taken.
std::string ExpectedAfterSave(const std::string& value) {
  std::string s;
  // Each byte is replaced by exactly one other, so the length stays the same: CR LF becomes two
  // spaces and a double quote becomes a single one. The byte is unsigned because a signed one
  // above 0x7f would be negative and count as a control character.
  for (unsigned char c : value) s += c == '"' ? '\'' : (c < 0x20 && c != '\t') ? ' ' : static_cast<char>(c);
  // The length is tested before trimming, so 127 characters are dropped even if some of them are
  // spaces at the ends.
  if (s.size() >= 127) return "";
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  // A value of nothing but blanks ends up empty, since the first loop runs to the end.
  return s.substr(b, e - b);
}

TEST_F(ConfigFileTest, EverySaveCanBeReadAgain) {
  std::vector<std::string> values = {
      "Bob \"the builder\"", "<script>", "a\r\nb", "tab\there", "semi;colon & amp", "it's", "\x01\x02\x1f",
      "\xe2\xef\xf0 baltic", "   ", "/>", "=\"", "  padded  ", std::string(126, 'x'), std::string(127, 'y'),
      std::string(128, '"'),
  };
  // The fixed seed gives the same values in every run, so a failure can be repeated by its index.
  std::mt19937 random(1257);
  for (int i = 0; i < 60; ++i) {
    // Lengths run from 0 to 128, across the limit of 126 on both sides.
    std::string s(random() % 129, ' ');
    // Bytes run from 1 to 255; 0 is left out because it would end the text early.
    for (char& c : s) c = static_cast<char>(1 + random() % 255);
    values.push_back(s);
  }
  // Ties an attribute name to its buffer in appConfig, so one loop can fill and compare all the
  // text settings.
  struct Field {
    const char* name;
    char* data;
    size_t size;
  };
  AppConfig& c = appConfig;
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    ResetConfigForStart();
    Field fields[] = {
        {"loginname", c.loginname, sizeof c.loginname},   {"fromname", c.fromname, sizeof c.fromname},
        {"email", c.email, sizeof c.email},               {"phoneNr", c.phoneNr, sizeof c.phoneNr},
        {"edbox", c.edbox, sizeof c.edbox},               {"natip", c.natip, sizeof c.natip},
        {"capture", c.captureDevice, sizeof c.captureDevice}, {"playback", c.playbackDevice, sizeof c.playbackDevice},
    };
    // Each field gets a different value of the table.
    for (size_t f = 0; f < std::size(fields); ++f) {
      // The index moves by one per field and wraps at the end, so over the outer loop every value
      // passes through every field.
      const std::string& v = values[(i + f) % values.size()];
      // A value longer than its field is cut here, before the save sees it.
      std::snprintf(fields[f].data, fields[f].size, "%s", v.c_str());
    }
    std::vector<std::string> expected;
    // Worked out from the fields after any cutting and before the load overwrites them; the table
    // values could be longer than what was stored.
    for (const Field& f : fields) expected.push_back(ExpectedAfterSave(f.data));
    // Two numbers other than the defaults show that no text value broke the file in a way that
    // loses other attributes.
    c.sipport = 5999;
    c.expires = 900;
    ASSERT_GT(SaveConfig(path_.c_str(), &codecs_), 0);
    // A 0 here would mean that the save wrote a file the reader rejects, so the failure prints the
    // whole file.
    ASSERT_EQ(Load(), 1) << ReadBytes(path_);
    EXPECT_EQ(c.sipport, 5999);
    EXPECT_EQ(c.expires, 900u);
    for (size_t f = 0; f < std::size(fields); ++f) EXPECT_EQ(std::string(fields[f].data), expected[f]) << fields[f].name;
  }
}

}  // namespace
}  // namespace zolu
