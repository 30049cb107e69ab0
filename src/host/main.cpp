// KivoRestServer: the command line and the start-up order of the program.
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "Usage: KivoRestServer [options]\n"
    "\n"
    "Opens the Kivo database to other programs through a JSON API over HTTP.\n"
    "\n"
    "  --version        print the version and exit\n"
    "  --help           print this text and exit\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("KivoRestServer %s\n", KIVO_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "KivoRestServer: unknown option %s\n%s", argv[i], kUsage);
    return 64;
  }
  std::fputs(kUsage, stdout);
  return 0;
}
