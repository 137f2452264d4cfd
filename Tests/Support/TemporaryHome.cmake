# Included by the test scripts that run the tools: the application's home
# (preferences, caches, documents) and the user's home point into WORK/home,
# made fresh, so no run reads or writes the files of whoever runs the tests.
# The scripts call remove_temporary_home() when they pass; a failed run leaves
# the folder in the build tree to look at.
file(REMOVE_RECURSE ${WORK}/home)
file(MAKE_DIRECTORY ${WORK}/home/app ${WORK}/home/user)
set(ENV{ZORVA_HOME} ${WORK}/home/app)
set(ENV{HOME} ${WORK}/home/user)
set(ENV{XDG_CACHE_HOME} ${WORK}/home/user/.cache)
set(ENV{XDG_CONFIG_HOME} ${WORK}/home/user/.config)
set(ENV{XDG_DATA_HOME} ${WORK}/home/user/.local/share)

function(remove_temporary_home)
  file(REMOVE_RECURSE ${WORK}/home)
endfunction()
