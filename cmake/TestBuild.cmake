# The settings of the test build (build/test), the one place both scripts that configure it read
# them from: `cmake -C cmake/TestBuild.cmake` in scripts/test.sh and scripts/screenshots.sh.
#
# The remote service's addresses are plain http under the reserved .invalid domain, so nothing
# leaves the machine and an end-to-end test (or a screenshot scene) can stand in for the service
# as the program's http proxy (libcurl's http_proxy) on a port of its own
# (tests/harness/remote_standin.py). They are forced: a build folder configured before without
# them takes them at its next configure.
set(MIRVANE_TESTS ON CACHE BOOL "Build the tests, the test tools and the automation hooks" FORCE)
set(MIRVANE_BENCH ON CACHE BOOL "Build the benchmarks (they use the test tools: needs MIRVANE_TESTS)" FORCE)
set(MIRVANE_UPDATE_URL "http://updates.mirvane.invalid/update.json" CACHE STRING
    "The update document's address" FORCE)
set(MIRVANE_SUPPORT_URL "http://support.mirvane.invalid/support.json" CACHE STRING
    "The support document's address" FORCE)
set(MIRVANE_FEEDBACK_ENDPOINT "http://feedback.mirvane.invalid/" CACHE STRING
    "The address the feedback form posts to" FORCE)
