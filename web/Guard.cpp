// SPDX-License-Identifier: MIT
#include "web/Guard.h"

#include <random>

namespace web {
namespace {

// Judges a request by its Host, Origin and Sec-Fetch-Site values and by a token, and creates that
// token. The checks are independent of one another and rest on the address, port and token fixed
// at construction. originAllowed() only compares the origin with the host it is given; whether
// that host is acceptable is hostAllowed()'s decision.
constexpr std::string_view kCookieName = "skarvelo-token";

// Compares in a time that does not tell how much of a guess was right.
bool SameSecret(std::string_view a, std::string_view b)
{
    // The loop indexes both texts by the length of the first, so the lengths must match.
    if (a.size() != b.size())
        return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

// Splits "host:port" or "[v6]:port"; false when there is no port.
bool SplitHost(std::string_view host, std::string_view& name, std::string_view& port)
{
    // The last colon separates the port: "[::1]:8080" gives "::1" and "8080". Without brackets,
    // "::1:8080" leaves colons in the name and is refused.
    const std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    name = host.substr(0, colon);
    port = host.substr(colon + 1);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    else if (name.find(':') != std::string_view::npos)
        return false;
    return true;
}

bool IsIpLiteral(std::string_view name)
{
    if (name.empty())
        return false;
    // Only the shape is examined: a colon means IPv6 characters throughout, otherwise digits with
    // exactly three dots.
    if (name.find(':') != std::string_view::npos)
        return name.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
    int dots = 0;
    for (const char c : name) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

} // namespace

Guard::Guard(const std::string& address, std::uint16_t port, std::string token)
    : address_(address), port_(std::to_string(port)), token_(std::move(token))
{
    any_ = address == "0.0.0.0" || address == "::";
    loopback_ = address == "127.0.0.1" || address == "::1";
}

bool Guard::hostAllowed(std::string_view host) const
{
    std::string_view name, port;
    // port_ is kept as text, so the port must match character for character.
    if (!SplitHost(host, name, port) || port != port_)
        return false;
    if (name == address_)
        return true;
    if (loopback_ && name == "localhost")
        return true;
    // When listening on every address, only IP literals pass: a host name could be pointed here by
    // whoever runs its DNS.
    return any_ && IsIpLiteral(name);
}

bool Guard::originAllowed(std::string_view origin, std::string_view host)
{
    constexpr std::string_view scheme = "http://";
    return origin.size() == scheme.size() + host.size() && origin.substr(0, scheme.size()) == scheme &&
           origin.substr(scheme.size()) == host;
}

bool Guard::crossSite(std::string_view secFetchSite)
{
    // "same-origin", "none" and a missing value do not count as cross-site.
    return secFetchSite == "cross-site" || secFetchSite == "same-site";
}

bool Guard::tokenAllowed(std::string_view target, std::string_view cookies) const
{
    if (token_.empty())
        return true;
    if (SameSecret(QueryValue(target, "token"), token_))
        return true;
    // "a=1; skarvelo-token=ab; b=2"
    std::size_t start = 0;
    // A pair that does not match is skipped and the search goes on. After the last pair, start
    // lies beyond the end and the loop stops.
    while (start < cookies.size()) {
        std::size_t end = cookies.find(';', start);
        if (end == std::string_view::npos)
            end = cookies.size();
        std::string_view pair = cookies.substr(start, end - start);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        if (pair.size() > kCookieName.size() && pair.substr(0, kCookieName.size()) == kCookieName &&
            pair[kCookieName.size()] == '=' && SameSecret(pair.substr(kCookieName.size() + 1), token_))
            return true;
        start = end + 1;
    }
    return false;
}

std::string Guard::tokenCookie() const
{
    // HttpOnly hides the cookie from page scripts; SameSite=Strict keeps browsers from sending it
    // with requests from other sites.
    return std::string(kCookieName) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

bool ReachesBeyondMachine(const std::string& address)
{
    return address != "127.0.0.1" && address != "::1";
}

std::string MakeToken()
{
    std::random_device random;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    // Four draws of 32 bits give 32 hex digits, lowest digit first: 0x1234abcd becomes "dcba4321".
    for (int i = 0; i < 4; ++i) {
        std::uint32_t bits = random();
        for (int j = 0; j < 8; ++j, bits >>= 4)
            token += kDigits[bits & 0xF];
    }
    return token;
}

std::string QueryValue(std::string_view target, std::string_view name)
{
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos)
        return {};
    // The first match wins and is returned without percent-decoding: "/ws?a=1&token=ab" gives
    // "ab". A missing name and an empty value both give an empty string.
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

std::string_view TargetPath(std::string_view target)
{
    // Without a '?', find() returns npos and substr() keeps the whole target.
    return target.substr(0, target.find('?'));
}

} // namespace web
