# Hardening of every program of the tool, as Debian's dpkg-buildflags gives
# it with hardening=+all: the stack protector and stack clash protection,
# control-flow protection, format strings checked, buffer functions checked
# by glibc (_FORTIFY_SOURCE), a position-independent executable, and the
# relocations read-only and bound at start (-z relro, -z now).
# The sanitizer and fuzz builds go without: they never ship, and glibc's
# checked functions hide accesses from AddressSanitizer.
# TOLVIN_STATIC_LINK: how src/cmd links the static tool (-DTOLVIN_STATIC=ON).
set(TOLVIN_STATIC_LINK -static)
if(NOT TOLVIN_SANITIZE AND NOT TOLVIN_FUZZ)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection
                      -Wformat -Werror=format-security)
  # glibc checks buffer functions only in optimised code, and warns without
  # optimisation: a Debug build and the targets compiled with -O0 (the
  # tests, the corpus replays) go without.
  add_compile_definitions(
    $<$<AND:$<NOT:$<CONFIG:Debug>>,$<NOT:$<IN_LIST:-O0,$<TARGET_PROPERTY:COMPILE_OPTIONS>>>>:_FORTIFY_SOURCE=2>)
  # Every object position-independent for an executable, libraries and
  # precompiled headers alike (a header precompiled otherwise is refused);
  # the static tool is a static position-independent executable (glibc's
  # rcrt1.o relocates it at start), whose libraries' archives Debian
  # compiles position-independent too. It is linked by lld: GNU ld leaves
  # out of a static PIE the header that describes the program headers
  # (PT_PHDR), by which hardening-check tells an executable from a shared
  # library.
  add_compile_options(-fPIE)
  if(TOLVIN_STATIC)
    find_program(TOLVIN_LLD ld.lld)
    if(NOT TOLVIN_LLD)
      message(FATAL_ERROR "the static tool is linked by lld: install the Debian package lld")
    endif()
    set(TOLVIN_STATIC_LINK -static-pie -fuse-ld=lld)
  else()
    add_link_options(-pie)
  endif()
  add_link_options(LINKER:-z,relro,-z,now)
endif()
