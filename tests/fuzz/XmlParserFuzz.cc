// Feeds arbitrary bytes to the XML reader as a file: it must end every parse
// with a token stream or an error, never with a crash or a hang.
#include "resources/XMLParser.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/kesto_fuzz_xml_" + std::to_string(getpid()) + ".xml";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    Kesto::XMLParser parser;
    if (!parser.OpenFile(path)) return 0;
    Kesto::XMLToken token;
    int count = 0;
    while (parser.NextToken(token)) {
        if (++count > 1000000) __builtin_trap();  // more tokens than bytes: a loop
    }
    return 0;
}
