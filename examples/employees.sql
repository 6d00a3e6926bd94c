-- The table the example session loads into; ./run.sh makes employees.db from
-- this script when the database is missing.
create table EMPLOYEES (
    ID integer primary key,
    NAME varchar(60) not null,
    DEPT varchar(20),
    HIRED date,
    SALARY numeric(10,2),
    NOTE varchar(200)
);
