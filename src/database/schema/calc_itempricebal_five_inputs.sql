/*
  CALC_ITEMPRICEBAL as KIVOF with isKivoXE4=TRUE calls it:
  (item id, a second input always passed as null, the moment, a serial id or null, and a
  fifth input, also always null).
  The other form is calc_itempricebal.sql; a database holds one of the two.

  Returns the rows of ITEMPRICEBAL_ROWS for the item valid at the moment: with a serial id the
  serial's rows, with null the rows of the item as a whole.
*/
SET SQL DIALECT 1;

SET TERM ^ ;

CREATE PROCEDURE CALC_ITEMPRICEBAL (
  ITEM_ID     INTEGER,
  LOCATION_ID INTEGER,
  BAL_DATE    TIMESTAMP,
  SERIAL_ID   INTEGER,
  OPTION_ID   INTEGER)
RETURNS (
  C2QTY DOUBLE PRECISION,
  PRICE DOUBLE PRECISION)
AS
BEGIN
  FOR SELECT C2QTY, PRICE FROM ITEMPRICEBAL_ROWS
      WHERE ITEM_IDENT = :ITEM_ID
        AND ((:SERIAL_ID IS NULL AND SERIAL_IDENT IS NULL) OR SERIAL_IDENT = :SERIAL_ID)
        AND (VALID_FROM IS NULL OR VALID_FROM <= :BAL_DATE)
      ORDER BY ROW_ID
      INTO :C2QTY, :PRICE
  DO
    SUSPEND;
END^

SET TERM ; ^

COMMIT;
