# Writes the gzipped manual page of one program from its --help, with help2man. Run as a script:
#   cmake -DHELP2MAN=… -DPROGRAM=/path/to/program -DVERSION=3.05 -DNAME="one-line description"
#         [-DCOMMANDS=process,upload] [-DSEE_ALSO=plumeo,plumeo-cli] -DOUTPUT=…/program.1.gz
#         -DWORK_DIR=… -P MakeManPage.cmake
# The program runs on the offscreen Qt platform (the GUI ones need no display), is found through PATH
# so that its usage line names it without a directory, and sees HOME as "~" so that the defaults its
# help names read ~/.config/… rather than the build machine's home folder. Each of COMMANDS adds a
# section with the help of "PROGRAM COMMAND --help", kept as printed (its columns are laid out by hand).
# SEE_ALSO names the other programs of the package.
foreach(var HELP2MAN PROGRAM VERSION NAME OUTPUT WORK_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "MakeManPage.cmake: ${var} is not set")
  endif()
endforeach()

get_filename_component(program_dir "${PROGRAM}" DIRECTORY)
get_filename_component(program "${PROGRAM}" NAME)

# A private runtime folder (Qt insists on mode 0700) and a working folder for anything the program
# might write relative to the unusual HOME.
set(work "${WORK_DIR}/${program}")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/runtime")
file(CHMOD "${work}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{PATH} "${program_dir}:$ENV{PATH}")
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{HOME} "~")
set(ENV{XDG_RUNTIME_DIR} "${work}/runtime")
unset(ENV{XDG_CONFIG_HOME})
unset(ENV{XDG_DATA_HOME})
unset(ENV{XDG_PICTURES_DIR})

# Text from --help, made safe to stand in a no-fill block: backslashes escaped, no line taken for a
# request, minus signs kept as minus signs (options copied from the page must work).
function(roff_literal text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "\n${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(include_text "")
if(DEFINED COMMANDS AND NOT COMMANDS STREQUAL "")
  string(APPEND include_text "[COMMANDS]\n")
  string(REPLACE "," ";" commands "${COMMANDS}")
  foreach(command IN LISTS commands)
    execute_process(
      COMMAND "${program}" "${command}" --help
      WORKING_DIRECTORY "${work}"
      OUTPUT_VARIABLE help
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR help STREQUAL "")
      message(FATAL_ERROR "MakeManPage.cmake: '${program} ${command} --help' failed (${status})")
    endif()
    string(STRIP "${help}" help)
    roff_literal("${help}" help)
    string(APPEND include_text ".SS \"${program} ${command}\"\n.nf\n${help}\n.fi\n")
  endforeach()
endif()
if(DEFINED SEE_ALSO AND NOT SEE_ALSO STREQUAL "")
  string(REPLACE "," ";" others "${SEE_ALSO}")
  set(refs "")
  foreach(other IN LISTS others)
    if(NOT other STREQUAL program)
      list(APPEND refs "\\fB${other}\\fR(1)")
    endif()
  endforeach()
  list(JOIN refs ",\n" refs)
  string(APPEND include_text "[SEE ALSO]\n${refs}\n")
endif()
set(include_file "${work}/include.h2m")
file(WRITE "${include_file}" "${include_text}")

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
file(MAKE_DIRECTORY "${output_dir}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--source=Plumeo ${VERSION}"
          "--version-string=${program} ${VERSION}" "--name=${NAME}" "--include=${include_file}"
          "--output=${page}" "${program}"
  WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "MakeManPage.cmake: help2man failed for ${program} (${status})")
endif()
execute_process(
  COMMAND gzip -9nf "${page}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "MakeManPage.cmake: gzip failed for ${page} (${status})")
endif()
