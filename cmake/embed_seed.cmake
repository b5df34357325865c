# Writes OUTPUT, a C++ file whose defaultSeed() returns the text of INPUT
# as it is: the fake panel's seed lives in seed.json alone.
#   cmake -DINPUT=seed.json -DOUTPUT=default_seed.cpp -P embed_seed.cmake
file(READ ${INPUT} seed)
string(FIND "${seed}" ")SEED\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's end marker )SEED\"")
endif()
file(WRITE ${OUTPUT}.tmp
"// Generated from testing/fake_panel/seed.json at build time: edit that file.
#include \"testing/fake_panel/store.h\"

namespace mq::fake {

std::string_view defaultSeed() {
  static constexpr std::string_view kSeed = R\"SEED(${seed})SEED\";
  return kSeed;
}

}  // namespace mq::fake
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
