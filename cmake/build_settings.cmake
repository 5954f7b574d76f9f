# Writes the build settings record (OUT) from the build tags and, when the
# sources are a git checkout, the revision, its time and whether it has
# uncommitted changes.
set(entries "")
string(REPLACE ";" "," tags "${TAGS}")
if(NOT tags STREQUAL "")
  list(APPEND entries "{\"-tags\", \"${tags}\"}")
endif()
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE rev OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND NOT rev STREQUAL "")
    set(ENV{TZ} "UTC")
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%cd --date=format-local:%Y-%m-%dT%H:%M:%SZ
      WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE when OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
      WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE dirty OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(dirty STREQUAL "")
      set(modified "false")
    else()
      set(modified "true")
    endif()
    list(APPEND entries "{\"vcs.revision\", \"${rev}\"}" "{\"vcs.time\", \"${when}\"}"
         "{\"vcs.modified\", \"${modified}\"}")
  endif()
endif()
string(REPLACE ";" ",\n      " body "${entries}")
set(content "// Generated at build time; do not edit.
#include \"buildinfo/buildinfo.h\"

namespace buildinfo {
std::optional<std::vector<Setting>> embeddedBuildSettings() {
  return std::vector<Setting>{
      ${body}};
}
}  // namespace buildinfo
")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
