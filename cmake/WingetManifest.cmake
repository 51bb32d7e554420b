# The Windows package manager's (winget) manifest of the built setup file: written by
# tools/gen_winget_manifest.py from the file itself (version, architecture, digest), checked by
# tools/validate_winget_manifest.py against winget's official JSON schemas (MIT licence), kept
# with their licence in third_party/winget-schema-1.10.0 (VX_WINGET_SCHEMA_DIR names another).

# Both scripts run with Debian's Python: the checker needs python3-jsonschema and python3-yaml,
# which another python3 first on PATH may lack.
set(VX_SYSTEM_PYTHON /usr/bin/python3 CACHE FILEPATH
    "Debian's python3, with python3-jsonschema and python3-yaml (winget manifest scripts)")
set(VX_WINGET_SCHEMA_DIR "${PROJECT_SOURCE_DIR}/third_party/winget-schema-1.10.0" CACHE PATH
    "Folder of winget's official JSON schemas of manifest version 1.10.0")
get_filename_component(VX_WINGET_GENERATOR
                       "${CMAKE_CURRENT_LIST_DIR}/../tools/gen_winget_manifest.py" ABSOLUTE)
get_filename_component(VX_WINGET_VALIDATOR
                       "${CMAKE_CURRENT_LIST_DIR}/../tools/validate_winget_manifest.py" ABSOLUTE)

# vx_winget_manifest(TARGET target [INSTALL_EXE install_target] OUTPUT_DIR dir)
# Adds the target `winget_manifest` (part of the default build), which writes the manifest of
# `target`'s file (the setup file winget downloads) into `dir`; `install_target`'s file
# (Install.exe), when given, must carry the same version. It runs once `target` is complete, its POST_BUILD steps included,
# and again whenever the file changes. The manifest carries the file's digest, so whatever
# alters the file (a signature) must be done by then: a POST_BUILD step of `target` (in any
# order), or a target of its own that `winget_manifest` is made to depend on
# (add_dependencies(winget_manifest that_target) and the changed file among the DEPENDS).
function(vx_winget_manifest)
  cmake_parse_arguments(ARG "" "TARGET;INSTALL_EXE;OUTPUT_DIR" "" ${ARGN})
  set(install_exe)
  if(ARG_INSTALL_EXE)
    set(install_exe --install-exe "$<TARGET_FILE:${ARG_INSTALL_EXE}>")
  endif()
  set(id Vexora.Suite)
  set(outputs "${ARG_OUTPUT_DIR}/${id}.yaml" "${ARG_OUTPUT_DIR}/${id}.installer.yaml"
              "${ARG_OUTPUT_DIR}/${id}.locale.en-US.yaml")
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${VX_SYSTEM_PYTHON}" "${VX_WINGET_GENERATOR}" "$<TARGET_FILE:${ARG_TARGET}>"
            "${ARG_OUTPUT_DIR}" ${install_exe}
    # A target's name here is also a dependency on its file.
    DEPENDS ${ARG_TARGET} ${ARG_INSTALL_EXE} "${VX_WINGET_GENERATOR}"
    COMMENT "Writing the winget manifest of ${ARG_TARGET}"
    VERBATIM)
  add_custom_target(winget_manifest ALL DEPENDS ${outputs})
endfunction()
