// circuit.cfg and the mailer's addresses.
#include "game/circuit_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/door_fixture.h"

namespace {

// Checks how the text of circuit.cfg and the addresses in it are read. An address parses to four
// numbers or to nothing, and a config text gives either a whole config or an error that says why
// not. The address cases also write each result back as text and parse it again. The config cases
// parse strings in memory, while the last test puts real files in the current folder. The sample
// text here serves both the parse test and the file test, and it mixes line ends, letter case,
// comments and a folder name with a space.
constexpr const char* kGoodConfig =
    "# a spoke of the league\r\n"
    "circuit = quill-league\n"
    "address = 21:1/101\n"
    "coordinator = 21:1/100   # the hub\n"
    "inbound = /var/spool/binkd/in\n"
    "relay = off\n"
    "link = 21:1/100 filebox /var/spool/binkd/boxes/hub box\n"
    "LINK = 21:1/102.3   BSO   /var/spool/binkd/outbound\n";

// An address is read whole or not at all, so a leading space or a trailing "@fidonet" refuses it.
// Leading zeros and a zero point are accepted but not kept: "2:005/0" is written back as "2:5/0",
// and "21:1/100.0" as "21:1/100". Each number goes up to 65535, and 65536 is refused, not wrapped
// to 0.
TEST(CircuitAddress, ReadsTheFormsAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<FtnAddress> expected;
    const char* written;  // AddressText of the expected address
  };
  const Case cases[] = {
      {"21:1/100", FtnAddress{21, 1, 100, 0}, "21:1/100"},
      {"21:1/100.5", FtnAddress{21, 1, 100, 5}, "21:1/100.5"},
      {"21:1/100.0", FtnAddress{21, 1, 100, 0}, "21:1/100"},
      {"65535:65535/65535.65535", FtnAddress{65535, 65535, 65535, 65535},
       "65535:65535/65535.65535"},
      {"2:005/0", FtnAddress{2, 5, 0, 0}, "2:5/0"},
      {"21:1/100@fidonet", std::nullopt, ""},
      {"1/100", std::nullopt, ""},
      {"21:1", std::nullopt, ""},
      {"21:1/", std::nullopt, ""},
      {"21:/100", std::nullopt, ""},
      {":1/100", std::nullopt, ""},
      {"21:1/100.", std::nullopt, ""},
      {"21:1/100.5.6", std::nullopt, ""},
      {"21:1/65536", std::nullopt, ""},
      {"21:1/100000000000", std::nullopt, ""},
      {"21:-1/100", std::nullopt, ""},
      {" 21:1/100", std::nullopt, ""},
      {"21/1:100", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<FtnAddress> got = ParseFtnAddress(c.text);
    EXPECT_EQ(got, c.expected);
    if (got) {
      EXPECT_EQ(AddressText(*got), c.written);
      // The written form may differ from the input, so the round trip is checked on the four
      // numbers and not on the text.
      EXPECT_EQ(ParseFtnAddress(AddressText(*got)), got);
    }
  }
}

TEST(CircuitConfig, ReadsEveryLine) {
  const CircuitConfigRead read = ParseCircuitConfig(kGoodConfig);
  // This must stop the test, because the config is dereferenced below.
  ASSERT_TRUE(read.config) << read.error;
  EXPECT_EQ(read.error, "");
  const CircuitConfig& c = *read.config;
  EXPECT_EQ(c.name, "quill-league");
  EXPECT_EQ(c.address, (FtnAddress{21, 1, 101, 0}));
  EXPECT_EQ(c.coordinator, (FtnAddress{21, 1, 100, 0}));
  EXPECT_EQ(c.inbound, "/var/spool/binkd/in");
  EXPECT_FALSE(c.relay);
  ASSERT_EQ(c.links.size(), 2U);
  EXPECT_EQ(c.links[0].address, (FtnAddress{21, 1, 100, 0}));
  EXPECT_EQ(c.links[0].kind, OutboundKind::Filebox);
  // The folder is the rest of the line after the kind, so the space in "hub box" belongs to it and
  // does not start another field.
  EXPECT_EQ(c.links[0].folder, "/var/spool/binkd/boxes/hub box");
  EXPECT_EQ(c.links[1].address, (FtnAddress{21, 1, 102, 3}));
  EXPECT_EQ(c.links[1].kind, OutboundKind::Bso);
  EXPECT_EQ(c.links[1].folder, "/var/spool/binkd/outbound");
}

TEST(CircuitConfig, SaysWhatIsWrongAndWhere) {
  const std::string head =
      "circuit = q\naddress = 21:1/101\ncoordinator = 21:1/100\ninbound = in\n";
  const std::string link = "link = 21:1/100 filebox out\n";
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"", "no circuit line"},
      {"circuit = q\n", "no address line"},
      {"circuit = q\naddress = 21:1/101\ninbound = in\n" + link, "no coordinator line"},
      {"circuit = q\naddress = 21:1/101\ncoordinator = 21:1/100\n" + link, "no inbound line"},
      {head, "no link line"},
      {head + "link = 21:1/101 filebox out\n", "a link to this board's own address 21:1/101"},
      {head + link + "colour = red\n", "line 6: unknown key colour"},
      {head + link + "just words\n", "line 6: not \"key = value\""},
      {head + link + "circuit = other\n", "line 6: a second circuit line"},
      {head + link + "address = 21:1/102\n", "line 6: a second address line"},
      {head + link + "relay = on\nrelay = off\n", "line 7: a second relay line"},
      {head + link + "relay = maybe\n", "line 6: relay is on or off"},
      {head + link + link, "line 6: a second link to 21:1/100"},
      {"circuit = quill league\n",
       "line 1: a circuit's name is 1 to 20 letters, digits, '-' "
       "and '_'"},
      {"circuit = abcdefghijklmnopqrstu\n",
       "line 1: a circuit's name is 1 to 20 letters, "
       "digits, '-' and '_'"},
      {"circuit =\n", "line 1: a circuit's name is 1 to 20 letters, digits, '-' and '_'"},
      {"circuit = q\naddress = 21:1/101@fido\n", "line 2: not an address: 21:1/101@fido"},
      {"circuit = q\n\n# note\ncoordinator = 1/100\n", "line 4: not an address: 1/100"},
      {"inbound =\n", "line 1: inbound needs a folder"},
      {head + "link = 21:1/100\n", "line 5: a link needs an address, a kind and a folder"},
      {head + "link = 21:1/100 ftp out\n", "line 5: a link's kind is filebox or bso, not ftp"},
      {head + "link = 21:1/100 bso\n", "line 5: a link needs a folder"},
      {head + "link = hub filebox out\n", "line 5: not an address: hub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CircuitConfigRead read = ParseCircuitConfig(c.text);
    EXPECT_FALSE(read.config);
    EXPECT_EQ(read.error, c.error);
  }
}

// ReadCircuitConfig takes no path, so these cases create circuit.cfg in the current folder.
class CircuitConfigFileTest : public DoorTest {};

TEST_F(CircuitConfigFileTest, NoFileIsNoCircuitAndNoError) {
  const CircuitConfigRead none = ReadCircuitConfig();
  EXPECT_FALSE(none.config);
  // No config with an empty error means that there is no file; a file that is at fault leaves the
  // error filled.
  EXPECT_EQ(none.error, "");

  // Something under the name that is no file is a fault to say, not a circuit, nor a hang.
  ASSERT_EQ(mkdir("circuit.cfg", 0700), 0);
  const CircuitConfigRead folder = ReadCircuitConfig();
  EXPECT_FALSE(folder.config);
  EXPECT_NE(folder.error, "");
  // The folder has to go before the next step, or it would still stand under the name being looked
  // for.
  ASSERT_EQ(rmdir("circuit.cfg"), 0);

  std::ofstream("CIRCUIT.CFG") << kGoodConfig;  // the DOS way: any letter case
  const CircuitConfigRead read = ReadCircuitConfig();
  ASSERT_TRUE(read.config) << read.error;
  EXPECT_EQ(read.config->links.size(), 2U);
}

}  // namespace
