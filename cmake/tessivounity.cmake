# Batched ("unity") compilation of every target: each target's sources are
# compiled a few files at a time (CMAKE_UNITY_BUILD_BATCH_SIZE in the top
# CMakeLists). A file that defines a file-local name (in an anonymous
# namespace, or static) which another file of its target defines too cannot
# share a batch with it: such files are listed here and compile on their own.
# A build error "redefinition of ..." between two files of one batch means a
# new pair: give one of the names a name of its own, or list the file here.

set(TESSIVO_UNITY_ALONE
  server/archive/varchivedocumentstate.cpp
  server/archive/varchivefolders.cpp
  server/archive/varchiveusers.cpp
  src/app/settings/vlistoptions.cpp
  src/app/settings/vmainwindowoptions.cpp
  src/app/settings/vmessageoptions.cpp
  src/app/settings/vpreviewoptions.cpp
  src/app/settings/vsearchoptions.cpp
  src/app/settings/vworkflowoptions.cpp
  src/app/ui/vdlgpasswords.cpp
  src/app/vcachedfilelookup.cpp
  src/app/vclientcontext.cpp
  src/app/vclientsettings.cpp
  src/app/vdocumenthooks.cpp
  src/app/vinistringlist.cpp
  src/app/vregistryvalues.cpp
  src/automation/office/ui/vofficedocuments.cpp
  src/automation/openinterface/vservicecommands.cpp
  src/automation/ui/openinterface/vfoldercommands.cpp
  src/automation/ui/openinterface/vimportcreatecommands.cpp
  src/automation/vimportcommands.cpp
  src/automation/vopeninterface.cpp
  src/cache/localfilemanagerspace.cpp
  src/documents/compound/compoundsetmasterinfoitem.cpp
  src/documents/ui/sheets/vfolderproppages.cpp
  src/documents/ui/sheets/vincomingcardpage.cpp
  src/documents/ui/vcheckeddocsdlg.cpp
  src/documents/ui/vdlgregister.cpp
  src/documents/ui/vdlgrenamedoc.cpp
  src/documents/ui/vdlgselectmasterdoc.cpp
  src/documents/ui/vdocumentdialogsui.cpp
  src/documents/vdoccreator.cpp
  src/documents/vdoclinks.cpp
  src/documents/vdocmanipulator.cpp
  src/documents/vdocmanipulator_update.cpp
  src/documents/vdocpaste.cpp
  src/documents/vdoctaskhooks.cpp
  src/documents/veditedfilecontroller.cpp
  src/documents/versions/versiontreeinfoitem.cpp
  src/documents/versions/vversionlist.cpp
  src/items/admin/vrightsitems.cpp
  src/items/admin/vsecurityitems.cpp
  src/items/admin/vuseritems.cpp
  src/items/ui/admin/vadmintreectrl.cpp
  src/mainframe/cmainframe_services.cpp
  src/mainframe/vfoldertreectrl.cpp
  src/net/session/vmessagefile.cpp
  src/net/session/vserverkeypins.cpp
  src/net/session/vserversessiontransfer.cpp
  src/preview/ui/vscrollview.cpp
  src/search/ui/options/vcodepagehandler.cpp
  src/search/ui/vdlgexportfolder.cpp
  src/search/ui/vdlgsearchparent.cpp
  src/workflow/ui/vdlgforwardprogress.cpp
  src/workflow/ui/vmailui.cpp
  src/workflow/ui/vtasksheet.cpp
  tests/documents/test_editedfilecontroller.cpp
  tests/items/test_admin_e2e.cpp
  tests/items/test_cachefiles_e2e.cpp
  tests/items/test_rights_e2e.cpp
  tests/items/test_security_e2e.cpp
  tests/items/test_userdirectory_e2e.cpp
  tests/items/test_worklog_e2e.cpp
  tests/net/test_netsocketio.cpp
  tests/search/test_searchdialogs_e2e.cpp
  tests/server/test_archive_tasks.cpp
  tests/server/test_archive_text.cpp
  tests/server/test_operations_e2e.cpp
)

function(tessivo_unity_apart)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  set(alone "")
  foreach(file ${TESSIVO_UNITY_ALONE})
    list(APPEND alone ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  tessivo_pch_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    if(NOT sources)
      continue()
    endif()
    foreach(source ${sources})
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
      if(path IN_LIST alone)
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
