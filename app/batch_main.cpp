// The batch command's entry point.
#include <cstdio>

int main() {
    std::fputs("huesmith-batch: not available yet\n", stderr);
    return 2;
}
