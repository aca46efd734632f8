// Stands in for a relaunched program: writes its arguments, one a line, to the file its first argument names.
#include <fstream>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::ofstream record(argv[1]);
    for (int i = 1; i < argc; ++i) record << argv[i] << '\n';
    return record ? 0 : 1;
}
