# Makes the demo ISO and the demo payloads (cmake -P):
#   cmake -DWHAT=iso -DOUT=<file.iso> -P make_demo.cmake
#   cmake -DWHAT=payload -DOUT=<file.zip> -DSTAGE=<folder> -DPYTHON=<python.exe>
#         -DGAME=<demo game.exe> -DSCENARIO=<scenario> [-DNO_PYTHON=1 | -DBAD_PYTHON=1] -P make_demo.cmake

if(WHAT STREQUAL "iso")
    # A recognisable header line, a few small "game files" that the demo build
    # extracts, and padding so that it looks like a small disc image.
    set(text "QUELMAR-ORVANE-DEMO-ISO 1\n")
    set(files
        "default.xbe|XBEH demo executable: the demo build reads no code from it.\n"
        "media\\title.txt|Quelmar: Orvane (USA) - demo disc made by the installer's build. It holds no game.\n"
        "media\\strings\\en.txt|PRESS START\n")
    foreach(entry IN LISTS files)
        string(FIND "${entry}" "|" bar)
        string(SUBSTRING "${entry}" 0 ${bar} name)
        math(EXPR from "${bar} + 1")
        string(SUBSTRING "${entry}" ${from} -1 content)
        string(LENGTH "${content}" size)
        string(APPEND text "file ${name} ${size}\n${content}\n")
    endforeach()
    string(APPEND text "end\n")
    string(REPEAT "\n" 65536 padding)
    file(WRITE ${OUT} "${text}${padding}")
elseif(WHAT STREQUAL "payload")
    # The layout of a real payload: python\python.exe and tools\instalar_orvane.py,
    # plus the demo program that the scenario copies into place.
    file(REMOVE_RECURSE ${STAGE})
    file(MAKE_DIRECTORY ${STAGE}/python ${STAGE}/tools ${STAGE}/demo)
    set(members tools/instalar_orvane.py demo/orvane_demo.exe LEEME-DEMO.txt)
    if(BAD_PYTHON)
        # As a download cut short or a file put in place by mistake: no program.
        file(WRITE ${STAGE}/python/python.exe "This is no program.\n")
        list(PREPEND members python/python.exe)
    elseif(NOT NO_PYTHON)
        file(COPY_FILE ${PYTHON} ${STAGE}/python/python.exe)
        list(PREPEND members python/python.exe)
    endif()
    file(COPY_FILE ${SCENARIO} ${STAGE}/tools/instalar_orvane.py)
    file(COPY_FILE ${GAME} ${STAGE}/demo/orvane_demo.exe)
    file(WRITE ${STAGE}/LEEME-DEMO.txt
        "Demo payload of Instalar-Orvane: a stand-in python.exe runs tools\\instalar_orvane.py as a scenario.\r\n"
        "It builds no game; it shows how the installer works.\r\n")
    get_filename_component(out_dir ${OUT} DIRECTORY)
    file(MAKE_DIRECTORY ${out_dir})
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}.tmp --format=zip ${members}
        WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE r)
    if(NOT r EQUAL 0)
        message(FATAL_ERROR "cannot pack ${OUT}")
    endif()
    file(RENAME ${OUT}.tmp ${OUT})
else()
    message(FATAL_ERROR "WHAT must be iso or payload")
endif()
