#pragma once

// Takes the searched assignment columns and their indexes away again, as an
// archive made before them had its table.
inline constexpr char kDropTaskSearchColumns[] =
    "DROP INDEX tasks_controller; DROP INDEX tasks_reporter; DROP INDEX tasks_second; DROP INDEX tasks_state; "
    "DROP INDEX tasks_issued; DROP INDEX tasks_started; DROP INDEX tasks_deadline; DROP INDEX tasks_state_date; "
    "DROP INDEX tasks_off_control; ALTER TABLE tasks DROP COLUMN reporter_id; ALTER TABLE tasks DROP COLUMN second_id; "
    "ALTER TABLE tasks DROP COLUMN state; ALTER TABLE tasks DROP COLUMN directive; ALTER TABLE tasks DROP COLUMN remarks; "
    "ALTER TABLE tasks DROP COLUMN issued; ALTER TABLE tasks DROP COLUMN started; ALTER TABLE tasks DROP COLUMN deadline; "
    "ALTER TABLE tasks DROP COLUMN state_date; ALTER TABLE tasks DROP COLUMN off_control;";
