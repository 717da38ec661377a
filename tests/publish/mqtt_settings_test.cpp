// The MQTT options checked before the charger's port is opened: URLs, the login, the CA file and
// the topics.
#include "publish/mqtt_settings.h"

#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <filesystem>

#include "base/errors.h"
#include "base/statuses.h"
#include "platform/file_readers.h"
#include "publish/mosquitto_publisher.h"
#include "support/file_folder_test.h"

namespace sunlink {
namespace {

// The message a refusal carries (and that it ends the run with -1), or "accepted".
template <typename Call>
std::string refusalOf(Call call) {
  try {
    call();
    return "accepted";
  } catch (const mqtt_settings_error& e) {
    const int* status = boost::get_error_info<tag_exit_code>(e);
    EXPECT_TRUE(status != nullptr && *status == kExitFailure);
    const std::string* what = boost::get_error_info<tag_what>(e);
    return what ? *what : "no message";
  }
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(MqttUrl, GivesTheBrokerOrNamesTheProblem) {
  struct Case {
    std::string url;
    bool tls;
    std::string host;
    int port;
    std::string problem;  // a part of the message; empty: accepted
  };
  const Case cases[] = {
      {"mqtt://broker.local", false, "broker.local", 1883, ""},
      {"mqtts://broker.local", true, "broker.local", 8883, ""},
      {"mqtt://10.0.0.5:1884", false, "10.0.0.5", 1884, ""},
      {"MQTTS://Broker:65535/", true, "Broker", 65535, ""},
      {"mqtt://[fd00::1]:1", false, "fd00::1", 1, ""},
      {"mqtt://[::1]", false, "::1", 1883, ""},
      {"mqtt://my_broker-2", false, "my_broker-2", 1883, ""},
      {"broker.local:1883", false, "", 0, "no scheme"},
      {"://broker", false, "", 0, "no scheme"},
      {"http://broker", false, "", 0, "unknown scheme \"http\""},
      {"ws://broker", false, "", 0, "unknown scheme \"ws\""},
      {"mqtt://", false, "", 0, "no host"},
      {"mqtt://:1883", false, "", 0, "no host"},
      {"mqtt://broker:", false, "", 0, "the port \"\" is no number"},
      {"mqtt://broker:0", false, "", 0, "the port \"0\" is no number from 1 to 65535"},
      {"mqtt://broker:65536", false, "", 0, "the port \"65536\""},
      {"mqtt://broker:18830000000", false, "", 0, "the port \"18830000000\""},
      {"mqtt://broker:-1", false, "", 0, "the port \"-1\""},
      {"mqtt://broker:1883x", false, "", 0, "the port \"1883x\""},
      {"mqtt://broker:1:2", false, "", 0, "the port \"1:2\""},
      {"mqtt://user:secret@broker", false, "", 0, "--mqtt-password-file"},
      {"mqtt://broker/chgtune", false, "", 0, "a path"},
      {"mqtt://broker?x=1", false, "", 0, "a query"},
      {"mqtt://broker#top", false, "", 0, "a fragment"},
      {"mqtt://bro ker", false, "", 0, "holds a character no host name has"},
      {"mqtt://[fd00::1", false, "", 0, "without its closing \"]\""},
      {"mqtt://[broker]", false, "", 0, "is no IPv6 address"},
      {"mqtt://[::1]x", false, "", 0, "\"x\" after the address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    if (c.problem.empty()) {
      const MqttBroker broker = parseMqttUrl(c.url);
      EXPECT_EQ(broker.tls, c.tls);
      EXPECT_EQ(broker.host, c.host);
      EXPECT_EQ(broker.port, c.port);
    } else {
      const std::string message = refusalOf([&] { parseMqttUrl(c.url); });
      EXPECT_TRUE(contains(message, c.problem)) << message;
      EXPECT_TRUE(contains(message, "--mqtt \"" + c.url + "\"")) << message;
    }
  }
  EXPECT_EQ(brokerName(parseMqttUrl("mqtt://[::1]")), "[::1]:1883");
  EXPECT_EQ(brokerName(parseMqttUrl("mqtts://broker")), "broker:8883");
}

class MqttSettingsTest : public test::FileFolderTest {};

TEST_F(MqttSettingsTest, ReadThePasswordAndCheckTheFilesAndTopics) {
  const std::string password = put("password", "solar panel\r\nsecond line ignored\n");
  const std::string ca =
      put("ca.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
  const std::string empty = put("empty", "");
  const std::string blankFirst = put("blank-first", "\nsecret\n");
  const std::string withNul = put("with-nul", std::string("sec\0ret\n", 8));
  const std::string notPem = put("not-pem", "MIIB plain base64\n");
  const std::string missing = path("missing");
  struct Case {
    std::string name;
    MqttOptions options;
    std::string problem;  // a part of the message; empty: accepted
  };
  const auto options = [](std::string url) {
    MqttOptions given;
    given.url = std::move(url);
    return given;
  };
  const auto with = [](MqttOptions given, void (*change)(MqttOptions&, const std::string&),
                       const std::string& value) {
    change(given, value);
    return given;
  };
  const auto user = [](MqttOptions& o, const std::string& v) { o.user = v; };
  const auto passwordFile = [](MqttOptions& o, const std::string& v) {
    o.user = "chgtune";
    o.passwordFile = v;
  };
  const auto caFile = [](MqttOptions& o, const std::string& v) { o.caFile = v; };
  const auto topic = [](MqttOptions& o, const std::string& v) { o.topicBase = v; };
  const auto prefix = [](MqttOptions& o, const std::string& v) { o.discoveryPrefix = v; };
  const MqttOptions plain = options("mqtt://broker");
  const MqttOptions secure = options("mqtts://broker");
  const Case cases[] = {
      {"no login", plain, ""},
      {"user alone", with(plain, user, "chgtune"), ""},
      {"password", with(plain, passwordFile, password), ""},
      {"password without user",
       [&] {
         MqttOptions o = plain;
         o.passwordFile = password;
         return o;
       }(),
       "--mqtt-password-file needs --mqtt-user"},
      {"missing password file", with(plain, passwordFile, missing),
       "cannot read the password file \"" + missing + "\": No such file or directory"},
      {"empty password file", with(plain, passwordFile, empty), "holds no password on its first"},
      {"blank first line", with(plain, passwordFile, blankFirst), "holds no password"},
      {"NUL in the password", with(plain, passwordFile, withNul), "holds a NUL byte"},
      {"user name with a control character", with(plain, user, "char\x01ger"), "--mqtt-user"},
      {"user name not UTF-8", with(plain, user, "\xff"), "not UTF-8"},
      {"CA file", with(secure, caFile, ca), ""},
      {"CA file without TLS", with(plain, caFile, ca), "--mqtt-cafile needs an mqtts:// URL"},
      {"missing CA file", with(secure, caFile, missing),
       "cannot read the CA file \"" + missing + "\": No such file or directory"},
      {"CA file without a certificate", with(secure, caFile, notPem), "holds no PEM certificate"},
      {"empty CA file", with(secure, caFile, empty), "holds no PEM certificate"},
      {"topic base", with(plain, topic, "site/garage/charger"), ""},
      {"empty topic base", with(plain, topic, ""), "--mqtt-topic \"\": is empty"},
      {"wildcard +", with(plain, topic, "site/+/x"), "wildcard"},
      {"wildcard #", with(plain, topic, "site/#"), "wildcard"},
      {"trailing slash", with(plain, topic, "site/"), "ends with \"/\""},
      {"control character", with(plain, topic, "site\n"), "control character"},
      {"discovery prefix", with(plain, prefix, "ha"), ""},
      {"empty discovery prefix", with(plain, prefix, ""), "the discovery prefix \"\": is empty"},
      {"bad URL first", with(options("mqtt:/broker"), caFile, missing), "no scheme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string outcome = refusalOf([&] { makeMqttSettings(c.options); });
    if (c.problem.empty())
      EXPECT_EQ(outcome, "accepted");
    else
      EXPECT_TRUE(contains(outcome, c.problem)) << outcome;
  }

  const MqttSettings settings = makeMqttSettings(with(secure, passwordFile, password));
  EXPECT_EQ(settings.user, "chgtune");
  EXPECT_EQ(settings.password.value_or("none"), "solar panel");
  EXPECT_EQ(settings.caFile, "");
  EXPECT_EQ(settings.topicBase, "");
  EXPECT_EQ(settings.discoveryPrefix, "homeassistant");
}

TEST_F(MqttSettingsTest, PasswordFileOthersMayReadGivesAWarning) {
  const std::string password = put("password", "secret\n");
  MqttOptions options;
  options.url = "mqtt://broker";
  options.user = "chgtune";
  options.passwordFile = password;
  namespace fs = std::filesystem;
  for (const fs::perms mode :
       {fs::perms::owner_read | fs::perms::owner_write,
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read}) {
    fs::permissions(password, mode);
    const std::string readers = otherReaders(password);
    const MqttSettings settings = makeMqttSettings(options);
    // Where the system can tell (not on Windows), a file others may read is named in a warning.
    ASSERT_EQ(settings.warnings.size(), readers.empty() ? 0U : 1U);
    if (!readers.empty()) {
      EXPECT_TRUE(contains(settings.warnings[0], "\"" + password + "\" may be read by " + readers))
          << settings.warnings[0];
    }
  }
}

TEST(MosquittoPublisher, MqttsIsRefusedAtOnceWhereTheBuildHasNoTls) {
  MqttOptions options;
  options.url = "mqtts://broker";
  const MqttSettings settings = makeMqttSettings(options);
  const std::string outcome = refusalOf([&] { MosquittoPublisher publisher(settings); });
  EXPECT_EQ(outcome, mqttTlsAvailable()
                         ? "accepted"
                         : "--mqtt: mqtts:// (MQTT over TLS) is not available in this build of "
                           "chgtune");
}

}  // namespace
}  // namespace sunlink
