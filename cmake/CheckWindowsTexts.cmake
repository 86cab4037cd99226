# cmake -DDIR=... -P CheckWindowsTexts.cmake
# The Windows archive's text files, as the build made them in DIR: each line ends in
# CR LF, and the manual describes the Windows program, naming no command or file that
# only a POSIX system has.
set(failed OFF)
foreach(text brelvik.html README.md LICENSE.txt)
  # As hex, byte by byte: file(READ) as text would drop the CRs it looks for.
  file(READ ${DIR}/${text} content HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${content}")
  if(bytes MATCHES "^0a " OR bytes MATCHES "(^| )([^0].|0[^d]) 0a ")
    message(SEND_ERROR "${text}: a line that ends in LF alone")
  endif()
endforeach()
file(READ ${DIR}/brelvik.html page)
foreach(pattern crontab logrotate systemd runuser iconv /dev/ /usr/ /srv/ /bin/ sudo apt-get
                SIGTERM SIGHUP "symbolic link" "man brelvik" "[^a-z]sed[^a-z]" "[^a-z]cron[^a-z]")
  if(page MATCHES "${pattern}")
    message(SEND_ERROR "brelvik.html names '${CMAKE_MATCH_0}', which Windows does not have")
  endif()
endforeach()
