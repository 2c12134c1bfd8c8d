# Copies the npm browser bundles the pages load (socket.io-client, uPlot) and their licences
# into the server's web folder: from server/web/node_modules when scripts/setup installed
# them, else installed now from npm into the build tree.
# Run with -DSRC=<server/web> -DWORK=<dir> -DOUT=<web folder>.
set(mods ${SRC}/node_modules)
if(NOT EXISTS ${mods}/socket.io-client/dist/socket.io.min.js OR NOT EXISTS ${mods}/uplot/dist/uPlot.iife.min.js)
  set(mods ${WORK}/node_modules)
  file(MAKE_DIRECTORY ${WORK})
  file(COPY ${SRC}/package.json DESTINATION ${WORK})
  if(NOT EXISTS ${mods}/socket.io-client/dist/socket.io.min.js OR NOT EXISTS ${mods}/uplot/dist/uPlot.iife.min.js
     OR ${SRC}/package.json IS_NEWER_THAN ${mods}/.package-lock.json)
    execute_process(COMMAND npm install --no-audit --no-fund --loglevel=error
                    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT EXISTS ${mods}/uplot/dist/uPlot.iife.min.js)
      message(FATAL_ERROR "browser bundles from npm: npm install failed in ${WORK} (run scripts/setup)")
    endif()
  endif()
endif()
foreach(pair "socket.io-client/dist/socket.io.min.js;socket.io.min.js" "socket.io-client/LICENSE;socket.io-client.LICENSE"
             "uplot/dist/uPlot.iife.min.js;uPlot.iife.min.js" "uplot/dist/uPlot.min.css;uPlot.min.css"
             "uplot/LICENSE;uplot.LICENSE")
  list(GET pair 0 from)
  list(GET pair 1 to)
  configure_file(${mods}/${from} ${OUT}/${to} COPYONLY)
endforeach()
