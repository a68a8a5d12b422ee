# NORVALK_FUZZ: the libFuzzer harnesses of tests/fuzz, everything compiled for coverage with
# AddressSanitizer and UndefinedBehaviorSanitizer (clang only); the test programs of the same
# tree link the sanitizers without the fuzzer, so one build serves the harnesses and the
# sanitized tests. NORVALK_SANITIZE: the two sanitizers alone (gcc or clang). NORVALK_TSAN:
# ThreadSanitizer, which cannot share a process with ASan, so it has a tree of its own.
option(NORVALK_FUZZ "Build the fuzz harnesses with libFuzzer, ASan and UBSan (clang only)" OFF)
option(NORVALK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(NORVALK_TSAN "Build with ThreadSanitizer" OFF)
if(NORVALK_TSAN AND (NORVALK_FUZZ OR NORVALK_SANITIZE))
  message(FATAL_ERROR "NORVALK_TSAN cannot be combined with NORVALK_FUZZ or NORVALK_SANITIZE")
endif()
if(NORVALK_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "NORVALK_FUZZ needs clang (CC=clang CXX=clang++)")
endif()
if(NORVALK_FUZZ OR NORVALK_SANITIZE)
  # A report stops the program: a finding must not scroll past as a warning.
  set(norvalk_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  if(NORVALK_FUZZ)
    list(APPEND norvalk_sanitizers -fsanitize=fuzzer-no-link)
  endif()
  # A report names file and line; full debug information would cost the build far more.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND norvalk_sanitizers -gline-tables-only)
  endif()
  add_compile_options(${norvalk_sanitizers})
  add_link_options(-fsanitize=address,undefined)
endif()
if(NORVALK_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-gline-tables-only)
  endif()
  add_link_options(-fsanitize=thread)
endif()
