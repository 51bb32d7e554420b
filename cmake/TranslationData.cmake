# Translation data generated at build time from its sources in the repository:
# src/lang/english_constants.json, src/lang/main_translation_map.json and the language texts
# src/lang/translations/LNG_*.lng (see tools/gen_translation_data.py).
# Included by every directory that generates some of it.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

get_filename_component(VX_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(VX_TRANSLATIONS_DIR "${VX_SOURCE_ROOT}/src/lang/translations"
    CACHE PATH "Folder of the language texts (LNG_*.lng) built into the program")

# vx_translation_data([BIN_DIR dir] [RC file [PACK]] [CPP file])
# Adds the rule that writes the requested outputs (see the generator's description). PACK puts
# the language texts into the resource script as cabinets (gcab), which the program unpacks. The rule
# runs again whenever a source changes; adding or removing a language text reconfigures.
function(vx_translation_data)
  cmake_parse_arguments(ARG "PACK" "BIN_DIR;RC;CPP" "" ${ARGN})
  set(generator "${VX_SOURCE_ROOT}/tools/gen_translation_data.py")
  set(constants "${VX_SOURCE_ROOT}/src/lang/english_constants.json")
  set(form_map "${VX_SOURCE_ROOT}/src/lang/main_translation_map.json")
  file(GLOB lng_files CONFIGURE_DEPENDS "${VX_TRANSLATIONS_DIR}/LNG_*.lng")
  set(outputs)
  set(options)
  if(ARG_BIN_DIR)
    list(APPEND outputs "${ARG_BIN_DIR}/DKLANG_CONSTS.bin" "${ARG_BIN_DIR}/MAIN_LANGDATA.bin")
    list(APPEND options --bin-dir "${ARG_BIN_DIR}")
  endif()
  if(ARG_RC)
    list(APPEND outputs "${ARG_RC}")
    list(APPEND options --rc "${ARG_RC}")
    set(pulled_in "${ARG_BIN_DIR}/DKLANG_CONSTS.bin" "${ARG_BIN_DIR}/MAIN_LANGDATA.bin")
    if(ARG_PACK)
      list(APPEND options --pack)
      foreach(lng IN LISTS lng_files)
        get_filename_component(name "${lng}" NAME_WE)
        string(TOUPPER "${name}" name)
        list(APPEND outputs "${ARG_BIN_DIR}/${name}.cab")
        list(APPEND pulled_in "${ARG_BIN_DIR}/${name}.cab")
      endforeach()
    else()
      list(APPEND pulled_in ${lng_files})
    endif()
    # The resource compiler does not report the files a script pulls in.
    set_source_files_properties("${ARG_RC}" PROPERTIES OBJECT_DEPENDS "${pulled_in}")
  endif()
  if(ARG_CPP)
    list(APPEND outputs "${ARG_CPP}")
    list(APPEND options --cpp "${ARG_CPP}")
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${Python3_EXECUTABLE}" "${generator}" --constants "${constants}" --map "${form_map}"
            ${options} ${lng_files}
    DEPENDS "${generator}" "${constants}" "${form_map}" ${lng_files}
    COMMENT "Generating translation data"
    VERBATIM)
endfunction()
