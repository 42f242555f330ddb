// SPDX-License-Identifier: MIT
// skarvelo-web: the camera in a browser. Serves the page and one camera session to any
// number of browsers; prints the address to open and opens the browser there.
#include "platform/ComPorts.h"
#include "web/Browser.h"
#include "web/Guard.h"
#include "web/Options.h"
#include "web/Server.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    const web::Parsed parsed = web::ParseOptions(std::vector<std::string>(argv, argv + argc));
    if (!parsed.run) {
        std::fputs(parsed.text.c_str(), parsed.exitStatus == 0 ? stdout : stderr);
        return parsed.exitStatus;
    }
    web::Options options = parsed.options;
    SetComDevices(options.comDevices);
    if (options.token.empty() && web::ReachesBeyondMachine(options.address))
        options.token = web::MakeToken();

    web::Server server(options);
    if (const std::string problem = server.listen(options.address, options.listenPort); !problem.empty()) {
        std::fprintf(stderr, "skarvelo-web: %s\n", problem.c_str());
        return 1;
    }
    server.protect(web::Guard(options.address, server.port(), options.token));
    // Listening on every address, this machine's browser still finds it on the loopback.
    const bool everywhere = options.address == "0.0.0.0" || options.address == "::";
    const std::string host = web::HostAndPort(everywhere ? "127.0.0.1" : options.address, server.port());
    const std::string url = "http://" + host + "/" + (options.token.empty() ? "" : "?token=" + options.token);
    std::printf("skarvelo-web: open %s\n", url.c_str());
    std::fflush(stdout);
    if (options.openBrowser && !web::OpenBrowser(url))
        std::fprintf(stderr, "skarvelo-web: no browser could be opened; open the address above yourself\n");
    server.run();
    return 0;
}
