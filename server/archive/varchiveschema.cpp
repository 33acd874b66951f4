#include "varchiveschema.h"

#include "vprivatefiles.h"
#include "vsqlite.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <iterator>

namespace {

// Users and groups share one id space (subjects), as the protocol names both
// by one int32. Rights, messages and assignments hang off subjects, folders
// and documents by id.
const char kSchema[] = R"SQL(
CREATE TABLE meta(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE subjects(
  id INTEGER PRIMARY KEY,
  kind INTEGER NOT NULL,               -- 0 user, 1 group
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,       -- the name folded for case-blind lookups
  full_name TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  password_hash TEXT,                  -- users only
  is_admin INTEGER NOT NULL DEFAULT 0,
  disabled INTEGER NOT NULL DEFAULT 0,
  home_folder INTEGER,                 -- the user handle of the login answer
  security_class INTEGER,
  created TEXT NOT NULL DEFAULT ''
);
CREATE TABLE memberships(
  group_id INTEGER NOT NULL REFERENCES subjects(id) ON DELETE CASCADE,
  member_id INTEGER NOT NULL REFERENCES subjects(id) ON DELETE CASCADE,
  PRIMARY KEY(group_id, member_id)
);
CREATE TABLE security_classes(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL
);
-- One row per subject in one right set of a security class (or of an object
-- with rights of its own): right is the set's bit value 1..256.
CREATE TABLE access_entries(
  class_id INTEGER REFERENCES security_classes(id) ON DELETE CASCADE,
  object_ref TEXT,
  right_bit INTEGER NOT NULL,
  subject_id INTEGER NOT NULL REFERENCES subjects(id) ON DELETE CASCADE,
  allow INTEGER NOT NULL
);
CREATE INDEX access_entries_class ON access_entries(class_id, right_bit);
CREATE INDEX access_entries_object ON access_entries(object_ref, right_bit);
CREATE TABLE folders(
  id INTEGER PRIMARY KEY,
  parent_id INTEGER REFERENCES folders(id),   -- NULL for a root
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  flags INTEGER NOT NULL DEFAULT 0,
  carried INTEGER NOT NULL DEFAULT 0,
  working_dir TEXT NOT NULL DEFAULT '',
  working_dir_time TEXT NOT NULL DEFAULT '',
  owner_id INTEGER,                           -- a personal tree's user
  security_class INTEGER,
  created TEXT NOT NULL DEFAULT ''
);
CREATE INDEX folders_parent ON folders(parent_id, name_key);
CREATE TABLE folder_links(
  folder_id INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
  parent_id INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
  PRIMARY KEY(parent_id, folder_id)
);
CREATE TABLE documents(
  id INTEGER PRIMARY KEY,
  folder_id INTEGER NOT NULL REFERENCES folders(id),
  name TEXT NOT NULL,
  extension TEXT NOT NULL DEFAULT '',
  flags INTEGER NOT NULL DEFAULT 0,
  author_id INTEGER NOT NULL DEFAULT 0,
  holder_id INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL DEFAULT '',
  active_version INTEGER NOT NULL DEFAULT 1,
  cost INTEGER NOT NULL DEFAULT 0,
  working_dir TEXT NOT NULL DEFAULT '',
  short_comment TEXT NOT NULL DEFAULT '',
  spare INTEGER NOT NULL DEFAULT -1,
  category INTEGER NOT NULL DEFAULT 0,
  doc_kind TEXT NOT NULL DEFAULT '',
  correspondent TEXT NOT NULL DEFAULT '',
  correspondent_date TEXT NOT NULL DEFAULT '',
  correspondent_reg_no TEXT NOT NULL DEFAULT '',
  reg_no TEXT NOT NULL DEFAULT '',
  pages INTEGER NOT NULL DEFAULT 0,
  copies INTEGER NOT NULL DEFAULT 0,
  reply_to_reg_no TEXT NOT NULL DEFAULT '',
  storage_place TEXT NOT NULL DEFAULT '',
  reply_reg_no TEXT NOT NULL DEFAULT '',
  reply_date TEXT NOT NULL DEFAULT '',
  sent_to TEXT NOT NULL DEFAULT '',
  encoding TEXT NOT NULL DEFAULT '',
  intentions TEXT NOT NULL DEFAULT '',
  loan_date TEXT NOT NULL DEFAULT '',
  return_date TEXT NOT NULL DEFAULT '',
  take_time TEXT NOT NULL DEFAULT '',
  take_planned_return TEXT NOT NULL DEFAULT '',
  last_edition INTEGER NOT NULL DEFAULT 0,
  security_class INTEGER
);
CREATE INDEX documents_folder ON documents(folder_id);
CREATE INDEX documents_reg_no ON documents(folder_id, category, reg_no);
CREATE INDEX documents_holder ON documents(holder_id) WHERE holder_id <> 0;
CREATE TABLE document_links(
  document_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  folder_id INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
  PRIMARY KEY(folder_id, document_id)
);
-- Every version keeps the file of its current edition in the content folder.
CREATE TABLE versions(
  document_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  number INTEGER NOT NULL,
  parent_number INTEGER NOT NULL,
  text TEXT NOT NULL DEFAULT '',
  comment TEXT NOT NULL DEFAULT '',
  author_id INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL DEFAULT '',
  file_time TEXT NOT NULL DEFAULT '',
  size INTEGER NOT NULL DEFAULT 0,
  crc INTEGER NOT NULL DEFAULT 0,
  edition INTEGER NOT NULL DEFAULT 0,  -- 0: no file yet
  source_path TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(document_id, number)
);
CREATE TABLE document_properties(
  document_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  name TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY(document_id, version, name)
);
CREATE TABLE signatures(
  document_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  signed_at TEXT NOT NULL,
  resolution TEXT NOT NULL DEFAULT '',
  comment TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(document_id, version, user_id)
);
CREATE TABLE resolutions(
  id INTEGER PRIMARY KEY,
  document_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL,
  text TEXT NOT NULL,
  date TEXT NOT NULL DEFAULT ''
);
CREATE INDEX resolutions_document ON resolutions(document_id);
CREATE TABLE compound_links(
  master_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  part_id INTEGER NOT NULL,
  folder TEXT NOT NULL DEFAULT '',
  file_name TEXT NOT NULL DEFAULT '',
  carried INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(master_id, part_id)
);
CREATE TABLE recognition(
  document_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 0,
  strategy INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(document_id, version)
);
CREATE TABLE registration_counters(
  folder_id INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  last_number INTEGER NOT NULL,
  PRIMARY KEY(folder_id, kind)
);
CREATE TABLE messages(
  id INTEGER PRIMARY KEY,
  sender_id INTEGER NOT NULL,
  recipient_id INTEGER NOT NULL,
  sent_at TEXT NOT NULL,
  body BLOB NOT NULL,                  -- the message record as the client sent it
  delivered INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX messages_recipient ON messages(recipient_id, delivered);
CREATE TABLE tasks(
  id INTEGER PRIMARY KEY,
  author_id INTEGER NOT NULL,
  executor_id INTEGER NOT NULL DEFAULT 0,
  record BLOB NOT NULL,
  text1 TEXT NOT NULL DEFAULT '',
  text2 TEXT NOT NULL DEFAULT ''
);
CREATE TABLE value_lists(
  name TEXT NOT NULL,
  position INTEGER NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY(name, position)
);
CREATE TABLE constants(
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE event_log(
  id INTEGER PRIMARY KEY,
  time TEXT NOT NULL,
  subject_id INTEGER NOT NULL,
  object_ref TEXT NOT NULL DEFAULT '',
  text TEXT NOT NULL
);
)SQL";

// Version 2: rights of single objects as private classes, subjects with the
// whole user card, and a work log that can be filtered.
const char kUpgradeTo2[] = R"SQL(
ALTER TABLE security_classes ADD COLUMN object_ref TEXT;   -- set: the own rights of this one object
ALTER TABLE subjects ADD COLUMN mail_address TEXT NOT NULL DEFAULT '';
ALTER TABLE subjects ADD COLUMN icq INTEGER NOT NULL DEFAULT 0;
ALTER TABLE subjects ADD COLUMN pager TEXT NOT NULL DEFAULT '';
ALTER TABLE subjects ADD COLUMN paging_company TEXT NOT NULL DEFAULT '';
ALTER TABLE subjects ADD COLUMN carried BLOB;               -- card fields only clients interpret
ALTER TABLE event_log ADD COLUMN operation INTEGER NOT NULL DEFAULT 0;
CREATE INDEX event_log_object ON event_log(object_ref, time);
CREATE INDEX event_log_subject ON event_log(subject_id, time);
CREATE INDEX event_log_time ON event_log(time);
CREATE INDEX folders_class ON folders(security_class) WHERE security_class IS NOT NULL;
CREATE INDEX documents_class ON documents(security_class) WHERE security_class IS NOT NULL;
CREATE INDEX memberships_member ON memberships(member_id);
)SQL";

// Version 3: the words of text-like files for full-text search (one index
// row per version with a file; a new edition or a deleted version takes its
// row away), and the assignment fields the lists select by.
const char kUpgradeTo3[] = R"SQL(
CREATE VIRTUAL TABLE document_text USING fts5(body, tokenize = 'unicode61 remove_diacritics 2');
CREATE TABLE document_text_rows(
  document_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  text_id INTEGER NOT NULL UNIQUE,     -- rowid in document_text
  PRIMARY KEY(document_id, version)
);
CREATE TRIGGER document_text_rows_delete AFTER DELETE ON document_text_rows BEGIN
  DELETE FROM document_text WHERE rowid = old.text_id;
END;
CREATE TRIGGER versions_text_delete AFTER DELETE ON versions BEGIN
  DELETE FROM document_text_rows WHERE document_id = old.document_id AND version = old.number;
END;
CREATE TRIGGER versions_text_replace AFTER UPDATE OF edition ON versions BEGIN
  DELETE FROM document_text_rows WHERE document_id = old.document_id AND version = old.number;
END;
ALTER TABLE tasks ADD COLUMN controller_id INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tasks ADD COLUMN document_id INTEGER NOT NULL DEFAULT 0;
CREATE INDEX tasks_author ON tasks(author_id);
CREATE INDEX tasks_executor ON tasks(executor_id);
CREATE INDEX tasks_document ON tasks(document_id) WHERE document_id <> 0;
)SQL";

// Version 4: the folder flags the server owns, which archives made before
// did not carry: roots and the templates folder cannot be deleted, the
// templates folder is a service folder, "Личное" under a user's root is that
// user's personal folder, and a folder bound to a working folder is a project.
const char kUpgradeTo4[] = R"SQL(
UPDATE folders SET flags = flags | 4 WHERE parent_id IS NULL;
UPDATE folders SET flags = flags | 6
  WHERE id = (SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'templates_folder');
UPDATE folders SET flags = flags | 20
  WHERE name = 'Личное' AND parent_id IN (SELECT home_folder FROM subjects WHERE home_folder IS NOT NULL);
UPDATE folders SET flags = flags | 128 WHERE working_dir <> '';
)SQL";

// Version 5: a counter that every change deciding rights moves (users'
// standing, memberships, classes and their entries, the folder tree and the
// classes of objects), so a connection keeps what it worked out about
// rights for as long as the counter stands still.
const char kUpgradeTo5[] = R"SQL(
CREATE TABLE rights_generation(
  id INTEGER PRIMARY KEY CHECK(id = 1),
  value INTEGER NOT NULL
);
INSERT INTO rights_generation(id, value) VALUES(1, 0);
CREATE TRIGGER rights_subjects_update AFTER UPDATE OF kind, is_admin, disabled ON subjects BEGIN
  UPDATE rights_generation SET value = value + 1;
END;
CREATE TRIGGER rights_subjects_delete AFTER DELETE ON subjects BEGIN
  UPDATE rights_generation SET value = value + 1;
END;
CREATE TRIGGER rights_memberships_insert AFTER INSERT ON memberships BEGIN
  UPDATE rights_generation SET value = value + 1;
END;
CREATE TRIGGER rights_memberships_update AFTER UPDATE ON memberships BEGIN
  UPDATE rights_generation SET value = value + 1;
END;
CREATE TRIGGER rights_memberships_delete AFTER DELETE ON memberships BEGIN
  UPDATE rights_generation SET value = value + 1;
END;
CREATE TRIGGER rights_classes_update AFTER UPDATE ON security_classes BEGIN
  UPDATE rights_generation SET value = value + 1;
END;
CREATE TRIGGER rights_classes_delete AFTER DELETE ON security_classes BEGIN
  UPDATE rights_generation SET value = value + 1;
END;
CREATE TRIGGER rights_entries_insert AFTER INSERT ON access_entries BEGIN
  UPDATE rights_generation SET value = value + 1;
END;
CREATE TRIGGER rights_entries_update AFTER UPDATE ON access_entries BEGIN
  UPDATE rights_generation SET value = value + 1;
END;
CREATE TRIGGER rights_entries_delete AFTER DELETE ON access_entries BEGIN
  UPDATE rights_generation SET value = value + 1;
END;
CREATE TRIGGER rights_folders_update AFTER UPDATE OF parent_id, owner_id, security_class ON folders BEGIN
  UPDATE rights_generation SET value = value + 1;
END;
CREATE TRIGGER rights_folders_delete AFTER DELETE ON folders BEGIN
  UPDATE rights_generation SET value = value + 1;
END;
CREATE TRIGGER rights_documents_update AFTER UPDATE OF security_class ON documents BEGIN
  UPDATE rights_generation SET value = value + 1;
END;
)SQL";

// Version 6: every three letters of every document name, kept by triggers, so
// that a search by a part of the name reads only the names that hold it.
const char kUpgradeTo6[] = R"SQL(
CREATE VIRTUAL TABLE document_names USING fts5(name, content = 'documents', content_rowid = 'id',
  tokenize = 'trigram');
INSERT INTO document_names(document_names) VALUES('rebuild');
CREATE TRIGGER document_names_insert AFTER INSERT ON documents BEGIN
  INSERT INTO document_names(rowid, name) VALUES(new.id, new.name);
END;
CREATE TRIGGER document_names_delete AFTER DELETE ON documents BEGIN
  INSERT INTO document_names(document_names, rowid, name) VALUES('delete', old.id, old.name);
END;
CREATE TRIGGER document_names_update AFTER UPDATE OF name ON documents BEGIN
  INSERT INTO document_names(document_names, rowid, name) VALUES('delete', old.id, old.name);
  INSERT INTO document_names(rowid, name) VALUES(new.id, new.name);
END;
)SQL";

// Version 7: the assignment fields the searches select by, as columns of
// their own beside the record, so a search is one indexed query instead of a
// read of every record. Existing records fill them (FillTaskColumns) before
// the indexes are made.
const char kUpgradeTo7[] = R"SQL(
ALTER TABLE tasks ADD COLUMN reporter_id INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tasks ADD COLUMN second_id INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tasks ADD COLUMN state INTEGER NOT NULL DEFAULT 1;
ALTER TABLE tasks ADD COLUMN directive TEXT NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN remarks TEXT NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN issued TEXT NOT NULL DEFAULT '';      -- times as UTC text; '' = none
ALTER TABLE tasks ADD COLUMN started TEXT NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN deadline TEXT NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN state_date TEXT NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN off_control TEXT NOT NULL DEFAULT '';
)SQL";
const char kIndexesOf7[] = R"SQL(
CREATE INDEX tasks_controller ON tasks(controller_id) WHERE controller_id <> 0;
CREATE INDEX tasks_reporter ON tasks(reporter_id) WHERE reporter_id <> 0;
CREATE INDEX tasks_second ON tasks(second_id) WHERE second_id <> 0;
CREATE INDEX tasks_state ON tasks(state);
CREATE INDEX tasks_issued ON tasks(issued);
CREATE INDEX tasks_started ON tasks(started);
CREATE INDEX tasks_deadline ON tasks(deadline);
CREATE INDEX tasks_state_date ON tasks(state_date) WHERE state_date <> '';
CREATE INDEX tasks_off_control ON tasks(off_control) WHERE off_control <> '';
)SQL";

void FillTaskColumns(VSqlDatabase &db)
{
    VArchiveSchema::RefillTaskColumns(db);
    db.Exec(kIndexesOf7);
}

// Version 8: each document keeps the bytes of its record in a folder's list
// (vpackedsize of its texts; 0 while its active version has no row, as such
// a document is listed nowhere), kept by the triggers below whatever changes
// them. A folder's list then tells its count and length from an index before
// its first row is read, instead of after its last one. The step may meet the
// column already there (an archive whose version was set back).
#define V_LIST_BYTES(row)                                                                                           \
    "CASE WHEN EXISTS(SELECT 1 FROM versions v WHERE v.document_id = " row ".id AND v.number = " row                \
    ".active_version) THEN vpackedsize(" row ".name, " row ".extension, " row ".working_dir, " row                  \
    ".short_comment, " row ".doc_kind, " row ".correspondent, " row ".correspondent_reg_no, " row ".reg_no, " row   \
    ".reply_to_reg_no, " row ".storage_place, " row ".reply_reg_no, " row ".sent_to, " row ".encoding, " row        \
    ".intentions) ELSE 0 END"
const char kListBytesOf8[] =
    "UPDATE documents SET list_bytes = " V_LIST_BYTES("documents") ";"
    "CREATE INDEX IF NOT EXISTS documents_list ON documents(folder_id, security_class, list_bytes);"
    "CREATE TRIGGER IF NOT EXISTS documents_list_bytes_insert AFTER INSERT ON documents BEGIN "
    "UPDATE documents SET list_bytes = " V_LIST_BYTES("documents") " WHERE id = new.id; END;"
    "CREATE TRIGGER IF NOT EXISTS documents_list_bytes_update AFTER UPDATE OF name, extension, working_dir, "
    "short_comment, doc_kind, correspondent, correspondent_reg_no, reg_no, reply_to_reg_no, storage_place, "
    "reply_reg_no, sent_to, encoding, intentions, active_version ON documents BEGIN "
    "UPDATE documents SET list_bytes = " V_LIST_BYTES("documents") " WHERE id = new.id; END;"
    "CREATE TRIGGER IF NOT EXISTS versions_list_bytes_insert AFTER INSERT ON versions BEGIN "
    "UPDATE documents SET list_bytes = " V_LIST_BYTES("documents") " WHERE id = new.document_id; END;"
    "CREATE TRIGGER IF NOT EXISTS versions_list_bytes_delete AFTER DELETE ON versions BEGIN "
    "UPDATE documents SET list_bytes = " V_LIST_BYTES("documents") " WHERE id = old.document_id; END;"
    "CREATE TRIGGER IF NOT EXISTS versions_list_bytes_update AFTER UPDATE OF document_id, number ON versions BEGIN "
    "UPDATE documents SET list_bytes = " V_LIST_BYTES("documents")
    " WHERE id IN (old.document_id, new.document_id); END;";
#undef V_LIST_BYTES

void FillListBytes(VSqlDatabase &db)
{
    VSqlStatement columns = db.Prepare("SELECT 1 FROM pragma_table_info('documents') WHERE name = 'list_bytes'");
    const bool present = columns.Step();
    columns.Reset();
    if (!present)
        db.Exec("ALTER TABLE documents ADD COLUMN list_bytes INTEGER NOT NULL DEFAULT 0");
    db.Exec(kListBytesOf8);
}

// Version 9: the texts of the documents, their full-text index and the
// index's words live in a file of their own beside the archive's, attached
// to every connection as "texts". Written in between, their pages scattered
// the documents' rows over the whole file, and a folder's first list after
// a cold start read most of it: at a million documents 4 GB for 260 MB of
// records.
const char kTextsSchema[] = R"SQL(
CREATE VIRTUAL TABLE texts.document_text USING fts5(body, tokenize = 'unicode61 remove_diacritics 2');
-- One row per version whose file has its text indexed, with the edition of
-- that file. The two files commit one after the other, so a version's change
-- may reach the archive without its text's removal: a row whose edition is
-- no longer its version's is never found.
CREATE TABLE texts.document_text_rows(
  document_id INTEGER NOT NULL,
  version INTEGER NOT NULL,
  edition INTEGER NOT NULL,
  text_id INTEGER NOT NULL UNIQUE,     -- rowid in document_text
  PRIMARY KEY(document_id, version)
);
-- Every word the index was given, as its tokenizer gave it: the words a
-- query's word begins are a range of these. A word stays when the last text
-- holding it goes; named in a query it finds nothing.
CREATE TABLE texts.document_text_words(term TEXT PRIMARY KEY) WITHOUT ROWID;
CREATE TRIGGER texts.document_text_rows_delete AFTER DELETE ON document_text_rows BEGIN
  DELETE FROM document_text WHERE rowid = old.text_id;
END;
)SQL";

// A version's text goes with it. The archive's triggers cannot reach into
// another file, so each connection makes these for itself (a temporary
// trigger names the tables of its body unqualified; only the texts' file
// has these).
const char kTextsTriggers[] = R"SQL(
CREATE TEMP TRIGGER IF NOT EXISTS versions_text_delete AFTER DELETE ON main.versions BEGIN
  DELETE FROM document_text_rows WHERE document_id = old.document_id AND version = old.number;
END;
CREATE TEMP TRIGGER IF NOT EXISTS versions_text_replace AFTER UPDATE OF edition ON main.versions BEGIN
  DELETE FROM document_text_rows WHERE document_id = old.document_id AND version = old.number;
END;
)SQL";

// The index as the archive's file held it, copied page for page through the
// tables FTS5 keeps it in: indexing every text again would take as long as
// making the archive did.
const char kCopyTexts[] = R"SQL(
DELETE FROM texts.document_text_data;
DELETE FROM texts.document_text_idx;
DELETE FROM texts.document_text_content;
DELETE FROM texts.document_text_docsize;
DELETE FROM texts.document_text_config;
INSERT INTO texts.document_text_config SELECT * FROM main.document_text_config;
INSERT INTO texts.document_text_data SELECT * FROM main.document_text_data;
INSERT INTO texts.document_text_idx SELECT * FROM main.document_text_idx;
INSERT INTO texts.document_text_content SELECT * FROM main.document_text_content;
INSERT INTO texts.document_text_docsize SELECT * FROM main.document_text_docsize;
INSERT INTO texts.document_text_rows(document_id, version, edition, text_id)
  SELECT r.document_id, r.version, v.edition, r.text_id FROM main.document_text_rows r
  JOIN main.versions v ON v.document_id = r.document_id AND v.number = r.version;
CREATE VIRTUAL TABLE temp.moved_text_words USING fts5vocab(main, document_text, row);
INSERT INTO texts.document_text_words(term) SELECT term FROM temp.moved_text_words;
DROP TABLE temp.moved_text_words;
)SQL";

const char kDropMovedTexts[] = R"SQL(
DROP TRIGGER IF EXISTS main.versions_text_delete;
DROP TRIGGER IF EXISTS main.versions_text_replace;
DROP TABLE IF EXISTS main.document_text_rows;
DROP TABLE IF EXISTS main.document_text;
INSERT OR REPLACE INTO meta(key, value) VALUES('compact_after_texts', '1');
)SQL";

// Steps from one version to the next, in order; step i leads to version
// kMigrations[i].version. A step may go on in code after its SQL.
struct Migration
{
    int version;
    const char *sql;
    void (*then)(VSqlDatabase &) = nullptr;
};
const Migration kMigrations[] = {
    {2, kUpgradeTo2},
    {3, kUpgradeTo3},
    {4, kUpgradeTo4},
    {5, kUpgradeTo5},
    {6, kUpgradeTo6},
    {7, kUpgradeTo7, FillTaskColumns},
    {8, "", FillListBytes},
};
// The last step, to kVersionTextsApart, moves data between two files and is
// not one transaction (PutTextsApart).
static_assert(std::size(kMigrations) == VArchiveSchema::kVersionTextsApart - 2, "one step per version");

std::atomic<VArchiveSchema::TextsApartProbe> g_textsApartProbe{nullptr};

void Pass(VArchiveSchema::TextsApartStep step)
{
    if (const VArchiveSchema::TextsApartProbe probe = g_textsApartProbe.load())
        probe(step);
}

void SetVersion(VSqlDatabase &db, int version)
{
    db.Exec(QByteArray("PRAGMA user_version=").append(QByteArray::number(version)).constData());
}

void Migrate(VSqlDatabase &db, int from)
{
    for (const Migration &step : kMigrations) {
        if (step.version <= from)
            continue;
        db.Exec(step.sql);
        if (step.then)
            step.then(db);
        SetVersion(db, step.version);
    }
}

} // namespace

namespace VArchiveSchema {

void Create(VSqlDatabase &db)
{
    // A new database goes through the same steps as an old one, so the
    // upgrades are exercised by every archive made.
    db.Exec(kSchema);
    SetVersion(db, 1);
    Upgrade(db);
}

int Upgrade(VSqlDatabase &db)
{
    RegisterFunctions(db);
    const int found = Version(db);
    Migrate(db, found);
    return found;
}

int Version(VSqlDatabase &db)
{
    VSqlStatement query = db.Prepare("PRAGMA user_version");
    return query.Step() ? query.Int("user_version") : 0;
}

bool TextsApartPending(VSqlDatabase &db)
{
    if (Version(db) < kVersionTextsApart)
        return true;
    VSqlStatement query = db.Prepare("SELECT 1 FROM meta WHERE key = 'compact_after_texts'");
    return query.Step();
}

// Each part is a transaction of one file, and each looks at the version
// first: a kill at any moment leaves either the archive as it was (texts
// inside, the texts' file filled anew by the next try) or the texts apart,
// the archive's file perhaps not compacted yet (the next opening does it).
void PutTextsApart(const QString &archivePath, const QString &textsPath)
{
    if (!VPrivateFiles::CreateFile(textsPath))
        throw VSqlError(QStringLiteral("%1 cannot be made").arg(textsPath));
    VSqlDatabase db;
    db.Open(archivePath, false);
    RegisterFunctions(db);
    db.Attach(textsPath, "texts");
    Pass(TextsApartStep::Attached);
    if (Version(db) < kVersionTextsApart) {
        // The texts' file is filled anew whatever an earlier try left in it.
        // With a rollback journal the pages past its end are written once;
        // through the log they would be written twice. Another connection
        // holding the file keeps it in the log.
        try {
            db.Exec("PRAGMA texts.journal_mode=DELETE");
        } catch (const VSqlError &) {
        }
        {
            VSqlTransaction transaction(db);
            const auto holds = [&db](const char *schema) {
                VSqlStatement table = db.Prepare(
                    (QByteArray("SELECT 1 FROM ") + schema + ".sqlite_master WHERE name = 'document_text'").constData());
                return table.Step();
            };
            // An archive whose version was set back may have its texts
            // apart already: they stay where they are.
            if (Version(db) < kVersionTextsApart && (holds("main") || !holds("texts"))) {
                const bool copied = holds("main");
                // The virtual table takes the tables it keeps its index in.
                db.Exec("DROP TABLE IF EXISTS texts.document_text");
                QList<QByteArray> left;
                {
                    VSqlStatement tables = db.Prepare(
                        "SELECT name FROM texts.sqlite_master WHERE type = 'table' AND substr(name, 1, 7) <> 'sqlite_'");
                    while (tables.Step())
                        left.append(tables.Text(0).toUtf8());
                }
                for (const QByteArray &name : std::as_const(left))
                    db.Exec(("DROP TABLE IF EXISTS texts.\"" + name + "\"").constData());
                db.Exec(kTextsSchema);
                if (copied)
                    db.Exec(kCopyTexts);
                Pass(TextsApartStep::Copied);
            }
            transaction.Commit();
        }
        Pass(TextsApartStep::CopyCommitted);
        db.Exec("PRAGMA texts.journal_mode=WAL");
        Pass(TextsApartStep::LogResumed);
        {
            VSqlTransaction transaction(db);
            if (Version(db) < kVersionTextsApart) {
                db.Exec(kDropMovedTexts);
                SetVersion(db, kVersionTextsApart);
                Pass(TextsApartStep::Dropped);
            }
            transaction.Commit();
        }
        Pass(TextsApartStep::Moved);
    }
    // The pages the texts left are gathered at the end and cut off, and the
    // rows of every table laid out together. VACUUM is one transaction; the
    // mark goes after it.
    VSqlStatement pending = db.Prepare("SELECT 1 FROM meta WHERE key = 'compact_after_texts'");
    const bool compact = pending.Step();
    pending.Reset();
    if (compact) {
        db.Exec("VACUUM main");
        Pass(TextsApartStep::Compacted);
        db.Exec("DELETE FROM meta WHERE key = 'compact_after_texts'");
    }
}

void SetTextsApartProbe(TextsApartProbe probe)
{
    g_textsApartProbe = probe;
}

void ConnectTexts(VSqlDatabase &db, const QString &textsPath)
{
    db.Attach(textsPath, "texts");
    db.Exec(kTextsTriggers);
}

} // namespace VArchiveSchema
