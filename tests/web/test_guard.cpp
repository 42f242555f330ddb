// SPDX-License-Identifier: MIT
// The checks every request to skarvelo-web passes, case by case: which Host names the
// listening address, which Origin is the page's own, where a token may stand.
#include "web/Guard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts tables of requests to web::Guard and compares each verdict with the one written in the row.
// The loops use EXPECT macros, so a wrong row is reported together with its input and the rows
// after it still run. Hosts and tokens are judged by a Guard built from address, port and token,
// while an origin goes to a static call that takes the host text itself. No state passes from one
// test to the next.
struct HostCase {
    const char* listening;
    const char* host;
    bool allowed;
};

TEST(Guard, HostNamesTheListeningAddress)
{
    const HostCase cases[] = {
        {"127.0.0.1", "127.0.0.1:8128", true},
        {"127.0.0.1", "localhost:8128", true},
        {"127.0.0.1", "127.0.0.1:8129", false},
        {"127.0.0.1", "127.0.0.1", false},
        {"127.0.0.1", "", false},
        {"127.0.0.1", "rebound.example:8128", false},
        {"127.0.0.1", "127.0.0.1.rebound.example:8128", false},
        {"127.0.0.1", "LOCALHOST.:8128", false},
        {"::1", "[::1]:8128", true},
        {"::1", "localhost:8128", true},
        {"::1", "::1:8128", false},
        {"127.0.0.2", "127.0.0.2:8128", true},
        {"127.0.0.2", "localhost:8128", false},
        {"127.0.0.2", "127.0.0.1:8128", false},
        // Every address: any IP address the machine may be reached by, never a name.
        {"0.0.0.0", "192.0.2.7:8128", true},
        {"0.0.0.0", "[2001:db8::1]:8128", true},
        {"0.0.0.0", "rebound.example:8128", false},
        {"0.0.0.0", "localhost:8128", false},
        {"0.0.0.0", "1.2.3:8128", false},
        {"0.0.0.0", "192.0.2.7:80", false},
        {"::", "[::1]:8128", true},
    };
    for (const HostCase& c : cases) {
        // The address is fixed at construction, so each row needs its own Guard. The port is 8128
        // throughout, which is why a host with 8129, 80 or no port must fail even when its address
        // is right.
        const web::Guard guard(c.listening, 8128, "");
        EXPECT_EQ(guard.hostAllowed(c.host), c.allowed) << "listening on " << c.listening << ", Host: " << c.host;
    }
}

TEST(Guard, OriginIsThePagesOwn)
{
    const struct {
        const char* origin;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:8128", true},
        {"https://127.0.0.1:8128", false},
        {"http://127.0.0.1:8128/", false},
        {"http://127.0.0.1:812", false},
        {"http://evil.example", false},
        {"null", false},
        {"", false},
        {"http://127.0.0.1:81280", false},
    };
    // The whole origin has to match: ports 812 and 81280 would slip through a comparison that
    // stops at the shorter or longer text.
    for (const auto& c : cases)
        EXPECT_EQ(web::Guard::originAllowed(c.origin, "127.0.0.1:8128"), c.allowed) << "Origin: " << c.origin;
}

TEST(Guard, TokenInTheQueryOrTheCookie)
{
    // Near misses of ab12 surround the good rows: ab1 and ab123 catch a prefix comparison, xtoken
    // and xskarvelo-token a plain substring search.
    const web::Guard guard("192.0.2.7", 8128, "ab12");
    const struct {
        const char* target;
        const char* cookies;
        bool allowed;
    } cases[] = {
        {"/?token=ab12", "", true},
        {"/ws?x=1&token=ab12", "", true},
        {"/", "skarvelo-token=ab12", true},
        {"/", "a=1; skarvelo-token=ab12; b=2", true},
        {"/", "", false},
        {"/?token=ab1", "", false},
        {"/?token=ab123", "", false},
        {"/?token=AB12", "", false},
        {"/?tok=ab12", "", false},
        {"/?xtoken=ab12", "", false},
        {"/token=ab12", "", false},
        {"/", "skarvelo-token=ab13", false},
        {"/", "xskarvelo-token=ab12", false},
        {"/", "skarvelo-token=", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(guard.tokenAllowed(c.target, c.cookies), c.allowed)
            << c.target << " with cookies '" << c.cookies << "'";
    // An empty token means none is asked for, so a request without query or cookie passes.
    const web::Guard open("127.0.0.1", 8128, "");
    EXPECT_TRUE(open.tokenAllowed("/", ""));
}

TEST(Guard, AddressesBeyondTheMachineNeedAToken)
{
    EXPECT_FALSE(web::ReachesBeyondMachine("127.0.0.1"));
    EXPECT_FALSE(web::ReachesBeyondMachine("::1"));
    for (const char* address : {"127.0.0.2", "0.0.0.0", "::", "192.0.2.7"})
        EXPECT_TRUE(web::ReachesBeyondMachine(address)) << address;
    const std::string token = web::MakeToken();
    EXPECT_EQ(token.size(), 32u);
    // npos means no character outside the set was found, so an uppercase digit would fail too.
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_NE(token, web::MakeToken());
}

} // namespace
