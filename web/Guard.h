// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Who may drive the camera: the checks every request passes before it is served. Another
// web site the user visits must not reach the camera through the user's browser, neither
// directly (its Origin) nor through a name of its own that it points at this machine
// (DNS rebinding: the Host header names it), nor may anyone on the network without the
// token where the server listens beyond this machine.
namespace web {

class Guard {
public:
    // `address` and `port` as listened on; `token` empty for none.
    Guard(const std::string& address, std::uint16_t port, std::string token);

    // Whether the Host header names the listening address ("127.0.0.1:8128"; also
    // "localhost:8128" on the loopback address). Listening on every address (0.0.0.0,
    // ::), any IP address with the port does: names are what rebinding needs.
    bool hostAllowed(std::string_view host) const;
    // The page's own origin, "http://" and the Host header (checked already).
    static bool originAllowed(std::string_view origin, std::string_view host);
    // Whether a browser says the request comes from another site (Sec-Fetch-Site):
    // images and links of a foreign page carry no Origin but this.
    static bool crossSite(std::string_view secFetchSite);

    bool needsToken() const { return !token_.empty(); }
    const std::string& token() const { return token_; }
    // The token as "?token=" in the target or as the cookie the page got.
    bool tokenAllowed(std::string_view target, std::string_view cookies) const;
    // The cookie that carries the token for the page's later requests.
    std::string tokenCookie() const;

private:
    std::string address_;
    std::string port_;
    bool any_ = false;
    bool loopback_ = false;
    std::string token_;
};

// Whether listening on this address reaches beyond this machine (anything but 127.0.0.1
// and ::1 does): such an address needs a token.
bool ReachesBeyondMachine(const std::string& address);

// 128 random bits as 32 hex digits.
std::string MakeToken();

// The value of `name` in a target's query ("/ws?token=ab" gives "ab"), empty if none.
std::string QueryValue(std::string_view target, std::string_view name);

// The target's path without its query.
std::string_view TargetPath(std::string_view target);

} // namespace web
