/*
 * Turns the --mqtt options and their environment variables into the settings the broker link runs
 * on, in two steps around the parsing. DeclareBrokerOptions binds each option to a field and
 * states which values it takes; CheckBrokerOptions, to be called after the parsing, refuses
 * combinations that do not fit, then reads the password and fills in the defaults that need the
 * device's address. The URL goes through the same parser in both steps. A refusal is a thrown
 * UsageError, so the settings count only once CheckBrokerOptions has returned.
 */
#include "BrokerOptions.h"
#include "BrokerTopics.h"
#include "RecordOptions.h"

#include "CommandLine.h"
#include "ValueRules.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace
{
/// Every option of the broker but --mqtt itself, each with the environment variable that can
/// set it instead.
struct BrokerOption
{
    const char* Flag;
    const char* Variable;
};
constexpr BrokerOption Url{"--mqtt", "QUORVANE_MQTT"};
constexpr BrokerOption Prefix{"--mqtt-prefix", "QUORVANE_MQTT_PREFIX"};
constexpr BrokerOption ClientId{"--mqtt-id", "QUORVANE_MQTT_ID"};
constexpr BrokerOption Qos{"--mqtt-qos", "QUORVANE_MQTT_QOS"};
constexpr BrokerOption User{"--mqtt-user", "QUORVANE_MQTT_USER"};
constexpr BrokerOption PasswordFile{"--mqtt-password-file", "QUORVANE_MQTT_PASSWORD_FILE"};
constexpr BrokerOption CaFile{"--mqtt-cafile", "QUORVANE_MQTT_CAFILE"};
constexpr BrokerOption Cert{"--mqtt-cert", "QUORVANE_MQTT_CERT"};
constexpr BrokerOption Key{"--mqtt-key", "QUORVANE_MQTT_KEY"};
constexpr BrokerOption KeepAlive{"--mqtt-keepalive", "QUORVANE_MQTT_KEEPALIVE"};
constexpr BrokerOption Queue{"--mqtt-queue", "QUORVANE_MQTT_QUEUE"};
constexpr BrokerOption Only{"--mqtt-only", "QUORVANE_MQTT_ONLY"};
// Options that mean nothing without --mqtt. A new option belongs here as well, or it would be
// accepted and ignored when no broker is given.
const BrokerOption AllButUrl[] = {Prefix, ClientId, Qos, User, PasswordFile, CaFile, Cert, Key, KeepAlive, Queue, Only};
const BrokerOption TlsFiles[] = {CaFile, Cert, Key};

// Taken when the URL names no port; these are the ports registered for MQTT and for MQTT over TLS.
constexpr int DefaultPort = 1883;
constexpr int DefaultTlsPort = 8883;

// CLI11 counts a value taken from the environment variable like one from the command line, so
// either makes the option given. The option must have been declared on `app`: get_option throws
// for an unknown name.
bool Given(const CLI::App& app, const BrokerOption& option)
{
    return app.get_option(option.Flag)->count() > 0;
}

/// "mqtt://HOST[:PORT]" or "mqtts://HOST[:PORT]".
bool ParseBrokerUrl(const std::string& url, BrokerSettings& settings)
{
    const std::string plain = "mqtt://";
    const std::string tls = "mqtts://";
    std::string rest;
    // rfind with position 0 matches only at the start of the text. The two schemes cannot be
    // confused, as they differ at the fifth character (':' or 's').
    if (url.rfind(plain, 0) == 0)
        rest = url.substr(plain.size());
    else if (url.rfind(tls, 0) == 0)
        rest = url.substr(tls.size());
    else
        return false;
    settings.Tls = url.rfind(tls, 0) == 0;
    long long port = settings.Tls ? DefaultTlsPort : DefaultPort;
    const size_t colon = rest.find(':');
    if (colon != std::string::npos)
    {
        if (!ParseDigits(rest.substr(colon + 1), 1, 65535, port))
            return false;
        rest.erase(colon);
    }
    if (!IsValidHost(rest))
        return false;
    settings.Host = rest;
    settings.Port = static_cast<uint16_t>(port);
    return true;
}

/// The password: the file's first line, without its line end.
std::string ReadPassword(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw UsageError("cannot read the password file '" + path + "': " + std::strerror(errno));
    std::string password;
    std::getline(file, password);
    // getline takes off the '\n' but, in binary mode, leaves the '\r' of a Windows line end, which
    // would become part of the password. An empty file gives an empty password.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

void CheckReadable(const BrokerOption& option, const std::string& path)
{
    if (!std::ifstream(path))
        throw UsageError("cannot read " + std::string(option.Flag) + " '" + path + "': " + std::strerror(errno));
}
} // namespace

// CLI11 keeps references to the fields and writes to them while parsing, so `options` must outlive
// the parsing of `app`.
void DeclareBrokerOptions(CLI::App& app, BrokerOptions& options)
{
    BrokerSettings& settings = options.Settings;
    const auto option = [&app](const BrokerOption& which, auto& value, const std::string& help)
    { return app.add_option(which.Flag, value, help)->envname(which.Variable)->group("Publishing to an MQTT broker"); };
    Expect(option(Url, options.Url,
                  BrokerTlsAvailable() ? "also publish the device's rows, changes and link to the\n"
                                         "MQTT broker at URL: mqtt://HOST[:PORT] (1883) or\n"
                                         "mqtts://HOST[:PORT] (8883, TLS)"
                                       : "also publish the device's rows, changes and link to the\n"
                                         "MQTT broker at URL: mqtt://HOST[:PORT] (1883); this\n"
                                         "build has no TLS (mqtts://)"),
           "mqtt://HOST[:PORT] or mqtts://HOST[:PORT]",
           [](std::string& text)
           {
               // A password in the address would end up in the process list and in this very
               // message: refused without repeating it.
               if (text.find('@') != std::string::npos)
                   throw UsageError("--mqtt takes no user name or password in its URL: give --mqtt-user and "
                                    "--mqtt-password-file");
               // A scratch value: this step only judges the text, which is kept in options.Url.
               // CheckBrokerOptions parses it again into the real settings.
               BrokerSettings parsed;
               return ParseBrokerUrl(text, parsed);
           })
        ->type_name("URL");
    Expect(option(Prefix, settings.Prefix, "the topics' first levels (default quorvane/HOST_PORT)"),
           "topic levels separated by '/', none empty, without '+', '#' or a leading '$'",
           [](std::string& text) { return IsSafeTopicPrefix(text); })
        ->type_name("PREFIX");
    Expect(option(ClientId, settings.ClientId, "the client id (default quorvane-record-HOST_PORT)"),
           "a client id of 1 to 65535 bytes", [](std::string& text) { return !text.empty() && text.size() <= 65535; })
        ->type_name("ID");
    Expect(option(Qos, settings.Qos, "publish at QoS 0 or 1 (default 1: nothing lost)"), "0 or 1", Digits(0, 1))
        ->type_name("QOS");
    Expect(option(User, settings.User, "log in to the broker as NAME"), "a user name", NotEmpty)->type_name("NAME");
    Expect(option(PasswordFile, options.PasswordFile,
                  "the password, the first line of FILE (never given on\n"
                  "the command line)"),
           "a file", NotEmpty)
        ->type_name("FILE");
    Expect(option(CaFile, settings.CaFile,
                  "trust the broker's certificate when FILE's certificate\n"
                  "authority signed it (default: the system's)"),
           "a file", NotEmpty)
        ->type_name("FILE");
    Expect(option(Cert, settings.CertFile, "the client's certificate, for a broker that asks for one"), "a file",
           NotEmpty)
        ->type_name("FILE");
    Expect(option(Key, settings.KeyFile, "the client certificate's private key"), "a file", NotEmpty)
        ->type_name("FILE");
    Expect(option(KeepAlive, settings.KeepAliveSeconds, "ping the broker after SECONDS of silence (default 30)"),
           "a number of seconds from 5 to 65535", Digits(5, 65535))
        ->type_name("SECONDS");
    Expect(option(Queue, settings.QueueBound,
                  "changes kept for the broker while it is away, at most\n"
                  "(default 100000; past it the oldest are dropped)"),
           "a number of changes from 1 to 10000000", Digits(1, 10000000))
        ->type_name("N");
    app.add_flag(Only.Flag, options.Only, "publish to the broker alone: no records written")
        ->envname(Only.Variable)
        ->group("Publishing to an MQTT broker");
}

void CheckBrokerOptions(const CLI::App& app, BrokerOptions& options, const std::string& deviceHost, uint16_t devicePort,
                        bool recordsAsked)
{
    if (options.Url.empty())
    {
        // A variable left in the environment counts too: QUORVANE_MQTT_QOS alone, without a URL,
        // is refused.
        for (const BrokerOption& option : AllButUrl)
            if (Given(app, option))
                throw UsageError(std::string(option.Flag) + " needs --mqtt");
        return;
    }
    // Asked only once a URL is given, so that a recorder without the client library still runs
    // without a broker.
    if (!BrokerAvailable())
        throw UsageError("--mqtt: this quorvane-record was built without an MQTT client library");
    BrokerSettings& settings = options.Settings;
    // The result can be ignored: the check declared on --mqtt is this same parser.
    ParseBrokerUrl(options.Url, settings);
    if (!BrokerTlsAvailable())
    {
        if (settings.Tls)
            throw UsageError("--mqtt: this quorvane-record was built without TLS, so mqtts:// cannot be used: give "
                             "mqtt://HOST[:PORT]");
        for (const BrokerOption& option : TlsFiles)
            if (Given(app, option))
                throw UsageError(std::string(option.Flag) + ": this quorvane-record was built without TLS");
    }
    if (!settings.Tls)
        for (const BrokerOption& option : TlsFiles)
            if (Given(app, option))
                throw UsageError(std::string(option.Flag) + " needs a TLS broker: mqtts://HOST[:PORT]");
    if (settings.CertFile.empty() != settings.KeyFile.empty())
        throw UsageError("--mqtt-cert and --mqtt-key go together");
    if (!options.PasswordFile.empty() && settings.User.empty())
        throw UsageError("--mqtt-password-file needs --mqtt-user");
    if (options.Only && recordsAsked)
        throw UsageError("--mqtt-only publishes to the broker alone: not with --out, --format, --raw or rotation");
    // Opened now so that a wrong path ends the start with a message instead of surfacing when the
    // link connects.
    for (const BrokerOption& option : TlsFiles)
        if (Given(app, option))
            CheckReadable(option, app.get_option(option.Flag)->as<std::string>());
    if (!options.PasswordFile.empty())
        settings.Password = ReadPassword(options.PasswordFile);
    if (settings.Prefix.empty())
        settings.Prefix = DefaultTopicPrefix(deviceHost, devicePort);
    // For the device "plant1" at port 502 this gives "quorvane-record-plant1_502". A broker keeps
    // one connection per client id and closes the older, so two recorders of one device on the
    // same broker need their own --mqtt-id.
    if (settings.ClientId.empty())
        settings.ClientId = "quorvane-record-" + deviceHost + "_" + std::to_string(devicePort);
}
