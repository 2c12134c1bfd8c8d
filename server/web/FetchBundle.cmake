# Copies the npm socket.io-client browser bundle (and its licence) into the server's web
# folder: from server/web/node_modules when scripts/setup installed it, else installed now
# from npm into the build tree. Run with -DSRC=<server/web> -DWORK=<dir> -DOUT=<web folder>.
set(pkg ${SRC}/node_modules/socket.io-client)
if(NOT EXISTS ${pkg}/dist/socket.io.min.js)
  set(pkg ${WORK}/node_modules/socket.io-client)
  if(NOT EXISTS ${pkg}/dist/socket.io.min.js)
    file(MAKE_DIRECTORY ${WORK})
    file(COPY ${SRC}/package.json DESTINATION ${WORK})
    execute_process(COMMAND npm install --no-audit --no-fund --loglevel=error
                    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT EXISTS ${pkg}/dist/socket.io.min.js)
      message(FATAL_ERROR "socket.io-client from npm: npm install failed in ${WORK} (run scripts/setup)")
    endif()
  endif()
endif()
file(COPY ${pkg}/dist/socket.io.min.js DESTINATION ${OUT})
file(COPY ${pkg}/LICENSE DESTINATION ${OUT})
file(RENAME ${OUT}/LICENSE ${OUT}/socket.io-client.LICENSE)
