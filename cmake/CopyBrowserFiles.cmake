# Assembles the X_ITE files the web pages load from the pinned npm package:
#   cmake -DSOURCE=<node_modules/x_ite> -DTARGET=<share/brushlight/x_ite> -P CopyBrowserFiles.cmake
# Kept: x_ite.min.js and x_ite.css, the assets it loads on demand (components
# in their minified form only), and X_ITE's licence texts.
file(REMOVE_RECURSE ${TARGET})
file(MAKE_DIRECTORY ${TARGET})
file(COPY ${SOURCE}/dist/x_ite.min.js ${SOURCE}/dist/x_ite.css ${SOURCE}/LICENSE.md ${SOURCE}/package.json
     DESTINATION ${TARGET})
if(EXISTS ${SOURCE}/LICENSES)
    file(COPY ${SOURCE}/LICENSES DESTINATION ${TARGET})
endif()
file(COPY ${SOURCE}/dist/assets DESTINATION ${TARGET}
     PATTERN "components/*.js" EXCLUDE)
file(GLOB components ${SOURCE}/dist/assets/components/*.min.js)
file(COPY ${components} DESTINATION ${TARGET}/assets/components)
