// The interactive program's entry point: the command line, then the program.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/options.hpp"
#include "app/startup.hpp"
#include "hs_version.hpp"

// Writes out what standard output holds; a failed write is named and ends
// the program with 1.
static int app_flush_output() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "huesmith: cannot write the standard output: %s\n", std::strerror(errno));
    return 1;
}

int main(int argc, char **argv) {
    const AppOptions options = app_parse_options(argc, argv);
    if (options.action == APP_SHOW_USAGE) {
        app_print_usage(stdout);
        return app_flush_output();
    }
    if (options.action == APP_SHOW_VERSION) {
        std::printf("huesmith %s\n", HS_VERSION);
        return app_flush_output();
    }
    if (options.action == APP_REFUSED) {
        std::fprintf(stderr, "huesmith: %s (run 'huesmith --help' for the usage)\n",
                     options.problem);
        return APP_EXIT_REFUSED;
    }
    return app_main(options.scale, options.files, options.file_count);
}
END_OF_MAIN()
