// SPDX-License-Identifier: MIT
#include "web/Options.h"

#include "adapter/IntegerText.h"

#include <CLI/CLI.hpp>
#include <boost/asio/ip/address.hpp>

#include <optional>

using namespace camlink;

namespace web {
namespace {

// Carries a complaint about an option's value out of the helpers below to ParseOptions, which
// turns it into a text and exit status 2. The command line is first split into texts by CLI11;
// ReadOptions then converts and checks them, calling ReadListen for the address. The first problem
// found ends the work, so the user sees one complaint at a time.
struct UsageError {
    std::string message;
};

// Puts the option's name in front of the message, so the user knows which value was refused.
std::int32_t IntegerOption(const std::string& option, const std::string& text)
{
    const std::optional<std::int32_t> value = adapter::IntegerOfText(text);
    if (!value)
        throw UsageError{option + ": " + adapter::NotAnIntegerMessage(text)};
    return *value;
}

// "ADDRESS:PORT", "[V6ADDRESS]:PORT", or an address alone (the default port).
void ReadListen(const std::string& text, Options& options)
{
    // "[::1]:9000" has its bracket at position 4: three characters from position 1 give "::1", and
    // the text from position 6 gives "9000". A bare "[::1]" leaves the port empty.
    std::string address = text;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos)
            throw UsageError{"--listen: '" + text + "' has no closing ]"};
        address = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':')
                throw UsageError{"--listen: '" + text + "' is no ADDRESS:PORT"};
            port = text.substr(close + 2);
        }
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        // Two different colons without brackets mean an IPv6 address, where the port could not be
        // told from the last group: in "::1" the first colon is at 0 and the last at 1.
        if (text.find(':') != colon)
            throw UsageError{"--listen: write an IPv6 address in brackets: [" + text + "]:PORT"};
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // Reached by an empty text, by "[]" and by ":8080", which has a port alone.
    if (address.empty())
        throw UsageError{"--listen: no address given"};
    boost::system::error_code error;
    boost::asio::ip::make_address(address, error);
    if (error)
        throw UsageError{"--listen: '" + address + "' is no IP address"};
    options.address = address;
    if (!port.empty()) {
        const std::int32_t number = IntegerOption("--listen", port);
        // Checked before the cast to 16 bits, which would turn 70000 into 4464 without a word.
        if (number < 0 || number > 65535)
            throw UsageError{"--listen: port " + port + " is not 0 (any free one) to 65535"};
        options.listenPort = static_cast<std::uint16_t>(number);
    }
}

// Takes the options by value and returns them filled in, so a throw half-way leaves the caller's
// copy as it was.
Options ReadOptions(CLI::App& app, const std::string& speed, const std::string& dataBits, const std::string& parity,
                    const std::string& listen, Options options)
{
    if (options.port.empty())
        throw UsageError{"--port: no device given"};
    options.line.speed = IntegerOption("--speed", speed);
    options.line.dataBits = IntegerOption("--data-bits", dataBits);
    // Speed and data bits are checked together once both are converted; the field in the problem
    // decides which option the message names.
    if (const LineProblem problem = CheckLine(options.line))
        throw UsageError{std::string(problem.field == LineField::Speed ? "--speed: " : "--data-bits: ") +
                         problem.message};
    const std::optional<LineParity> named = ParityNamed(parity, NameCase::Any);
    if (!named)
        throw UsageError{"--parity: '" + parity + "' is none of None, Odd, Even"};
    options.line.parity = *named;
    // Asks whether the option was given, because its text is empty otherwise and ReadListen
    // refuses an empty address.
    if (app.count("--listen"))
        ReadListen(listen, options);
    // An empty token in the options means that none was asked for, so an empty one given on
    // purpose has to be caught here.
    if (app.count("--token") && options.token.empty())
        throw UsageError{"--token: an empty token protects nothing"};
    return options;
}

} // namespace

// Throws nothing for a bad command line: help, version and errors come back in the result with run
// set to false.
Parsed ParseOptions(const std::vector<std::string>& arguments)
{
    CLI::App app{"The camera in a browser: a small web server over the camera adapter's serial line.\n"
                 "It prints the address to open and opens the browser there.",
                 "skarvelo-web"};
    app.set_version_flag("--version", std::string("skarvelo-web ") + SKARVELO_VERSION);
    Options options;
    // Bound as texts, not numbers, so that the program's own integer rules convert them and not
    // CLI11's. The defaults pass through the same checks as typed values.
    std::string speed = "115200", dataBits = "8", parity = "None", listen;
    app.add_option("--port", options.port, "The adapter's device, or COM1 to COM4 (default COM1).");
    app.add_option("--speed", speed, "Bits per second (default 115200).");
    app.add_option("--data-bits", dataBits, "Data bits, 5 to 8 (default 8).");
    app.add_option("--parity", parity, "None, Odd or Even (default None).");
    // COM1 is kept in slot 0, COM2 in slot 1, and so on.
    for (int n = 1; n <= kComPortCount; ++n)
        app.add_option("--com" + std::to_string(n), options.comDevices[std::size_t(n - 1)],
                       "The device behind COM" + std::to_string(n) + ".");
    app.add_option("--listen", listen,
                   "ADDRESS:PORT to listen on (default 127.0.0.1:" + std::to_string(kDefaultPort) +
                       "). Any address but 127.0.0.1 needs a token.");
    app.add_option("--token", options.token,
                   "The token every request must carry; made up and printed with the address where one is needed.");
    bool noBrowser = false;
    app.add_flag("--no-browser", noBrowser, "Print the address, open no browser.");

    Parsed parsed;
    // CLI11 takes a vector with the last argument first and without the program's name:
    // "skarvelo-web --speed 9600" becomes "9600", "--speed". The vector must hold at least the
    // name.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend() - 1);
    try {
        app.parse(reversed);
        parsed.options = ReadOptions(app, speed, dataBits, parity, listen, options);
        parsed.options.openBrowser = !noBrowser;
    } catch (const CLI::CallForVersion& version) {
        // CLI11 reports version and help by throwing. Their types derive from Success, and that
        // from ParseError, so the narrower handlers must stand first or a request for help would
        // end as a usage error.
        parsed.run = false;
        parsed.text = version.what();
        parsed.text += "\n";
    } catch (const CLI::CallForHelp&) {
        parsed.run = false;
        parsed.text = app.help();
    } catch (const CLI::Success&) {
        parsed.run = false;
        parsed.text = app.help();
    } catch (const CLI::ParseError& error) {
        parsed.run = false;
        parsed.exitStatus = kUsageError;
        parsed.text = std::string("skarvelo-web: ") + error.what() + "\n";
    } catch (const UsageError& error) {
        parsed.run = false;
        parsed.exitStatus = kUsageError;
        parsed.text = "skarvelo-web: " + error.message + "\n";
    }
    return parsed;
}

std::string HostAndPort(const std::string& address, std::uint16_t port)
{
    // A colon occurs in IPv6 addresses but not in IPv4 ones. The brackets keep the address apart
    // from the port.
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

} // namespace web
