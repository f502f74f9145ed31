// The interactive program's entry point: the command line, then the program.
#include <allegro.h>

#include <cstdio>

#include "app/options.hpp"
#include "app/startup.hpp"
#include "hs_version.hpp"

// Both informational answers go to standard output with status 0, a refusal to standard error with
// its own status; all three return before app_main is reached.
int main(int argc, char **argv) {
    const AppOptions options = app_parse_options(argc, argv);
    if (options.action == APP_SHOW_USAGE) {
        app_print_usage(stdout);
        return 0;
    }
    if (options.action == APP_SHOW_VERSION) {
        std::printf("huesmith %s\n", HS_VERSION);
        return 0;
    }
    if (options.action == APP_REFUSED) {
        std::fprintf(stderr, "huesmith: %s (run 'huesmith --help' for the usage)\n",
                     options.problem);
        return APP_EXIT_REFUSED;
    }
    return app_main(options.scale);
}
// Allegro's macro, needed after main on platforms where the library supplies the real entry point.
END_OF_MAIN()
