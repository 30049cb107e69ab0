/*
  Sample data for the demo database: a shop in Ulaanbaatar with three warehouses.

  About 1,500 item names from 25 vendors, 2,550 items with their own barcodes, further barcodes
  per name (some retired), serials for electronics, medicine and some other goods, balances for
  CALC_ITEMPRICEBAL (one row, several rows, or none), item classes, accounts of several types,
  vendors and other customers, Kivo users, orders of yesterday and today with rated and unrated
  service lines, and QPay payments in each state.

  Load it after kivo_schema.sql and a calc_itempricebal*.sql, with isql
  (isql-fb -q -ch UTF8 -i demo_data.sql <database>) or through kivo::db::LoadDemoData.
  Orders are dated relative to the day the data is loaded.
*/
SET SQL DIALECT 1;

/* Reference lists. */

INSERT INTO ITEMCLASS VALUES (1, 'Сүүн бүтээгдэхүүн', NULL, 'SUU');
INSERT INTO ITEMCLASS VALUES (2, 'Талх, гурил', NULL, 'TALKH');
INSERT INTO ITEMCLASS VALUES (3, 'Будаа, гоймон', NULL, 'BUDAA');
INSERT INTO ITEMCLASS VALUES (4, 'Ундаа, ус', NULL, 'UNDAA');
INSERT INTO ITEMCLASS VALUES (5, 'Цай, кофе', NULL, 'TSAI');
INSERT INTO ITEMCLASS VALUES (6, 'Чихэр, амттан', NULL, 'CHIKHER');
INSERT INTO ITEMCLASS VALUES (7, 'Мах, махан бүтээгдэхүүн', NULL, 'MAKH');
INSERT INTO ITEMCLASS VALUES (8, 'Ахуйн бараа', NULL, 'AKHUI');
INSERT INTO ITEMCLASS VALUES (9, 'Гоо сайхан', NULL, 'GOO');
INSERT INTO ITEMCLASS VALUES (10, 'Бичиг хэрэг', NULL, 'BICHIG');
INSERT INTO ITEMCLASS VALUES (11, 'Цахилгаан бараа', NULL, 'TSAKHIL');
INSERT INTO ITEMCLASS VALUES (12, 'Эм, эмнэлгийн хэрэгсэл', NULL, 'EM');
INSERT INTO ITEMCLASS VALUES (13, 'Үйлчилгээ', NULL, 'UILCH');
INSERT INTO ITEMCLASS VALUES (14, 'Хувцас', NULL, 'KHUVTS');

/* ACCOUNT_TYPE: 1 inventory, 2 cash, 3 bank, 4 receivable, 5 payable, 6 revenue, 7 expense. */
INSERT INTO ACCOUNT VALUES ('1510-01', 'Бараа материал - Төв агуулах', 1);
INSERT INTO ACCOUNT VALUES ('1520-01', 'Бараа материал - Баянзүрх салбар', 1);
INSERT INTO ACCOUNT VALUES ('1530-01', 'Бараа материал - Сансар салбар', 1);
INSERT INTO ACCOUNT VALUES ('1110-01', 'Касс - Төв дэлгүүр', 2);
INSERT INTO ACCOUNT VALUES ('1110-02', 'Касс - Салбар', 2);
INSERT INTO ACCOUNT VALUES ('1120-01', 'Харилцах - Хаан банк', 3);
INSERT INTO ACCOUNT VALUES ('1120-02', 'Харилцах - Голомт банк', 3);
INSERT INTO ACCOUNT VALUES ('1210-01', 'Дансны авлага', 4);
INSERT INTO ACCOUNT VALUES ('3110-01', 'Дансны өглөг', 5);
INSERT INTO ACCOUNT VALUES ('5110-01', 'Борлуулалтын орлого', 6);
INSERT INTO ACCOUNT VALUES ('5120-01', 'Үйлчилгээний орлого', 6);
INSERT INTO ACCOUNT VALUES ('7010-01', 'Цалингийн зардал', 7);
INSERT INTO ACCOUNT VALUES ('7020-01', 'Түрээсийн зардал', 7);

/* Vendors (ISFRIEGHT 'yes') and other customers. */
INSERT INTO CUSTOMER VALUES (1, 'V001', 'Сүү ХК', '2012345', '1234567', 'yes');
INSERT INTO CUSTOMER VALUES (2, 'V002', 'АПУ ХК', '2023456', '2345678', 'yes');
INSERT INTO CUSTOMER VALUES (3, 'V003', 'Талх Чихэр ХК', '2034567', '3456789', 'yes');
INSERT INTO CUSTOMER VALUES (4, 'V004', 'Номин Трейд ХХК', '5045678', '4567890', 'yes');
INSERT INTO CUSTOMER VALUES (5, 'V005', 'Монос Хүнс ХХК', '5056789', '5678901', 'yes');
INSERT INTO CUSTOMER VALUES (6, 'V006', 'Говь ХК', '2067890', '6789012', 'yes');
INSERT INTO CUSTOMER VALUES (7, 'V007', 'Таван Богд Трейд ХХК', '5078901', '7890123', 'yes');
INSERT INTO CUSTOMER VALUES (8, 'V008', 'Мах Импекс ХХК', '5089012', '8901234', 'yes');
INSERT INTO CUSTOMER VALUES (9, 'V009', 'Жи Би Ай ХХК', '5090123', '9012345', 'yes');
INSERT INTO CUSTOMER VALUES (10, 'V010', 'Эрдэнэс Импорт ХХК', '5101234', '1023456', 'yes');
INSERT INTO CUSTOMER VALUES (11, 'C001', 'Хүслэн Дэлгүүр ХХК', '5112345', '1123456', 'no');
INSERT INTO CUSTOMER VALUES (12, 'C002', 'Бат-Эрдэнэ Болд', NULL, 'УБ90010203', 'no');
INSERT INTO CUSTOMER VALUES (13, 'C003', 'Оюу Толгой ХХК', '5123456', '1223456', 'no');
INSERT INTO CUSTOMER VALUES (14, 'C004', 'Цэцэг Түвшин', NULL, 'ЧБ88112233', NULL);

INSERT INTO SECURITY VALUES ('admin', 'admin123', 'Ганбаатар Батболд');
INSERT INTO SECURITY VALUES ('nyarav', 'tooloh2024', 'Дорж Оюунчимэг');
INSERT INTO SECURITY VALUES ('kassa1', 'kassa', 'Бат Энхтуяа');
INSERT INTO SECURITY VALUES ('mobile', '1234', 'Тооллогын төхөөрөмж');

INSERT INTO EMPLOYEE VALUES (1, 'Болормаа');
INSERT INTO EMPLOYEE VALUES (2, 'Ганзориг');
INSERT INTO EMPLOYEE VALUES (3, 'Мөнхцэцэг');
INSERT INTO EMPLOYEE VALUES (4, 'Төмөрбаатар');
INSERT INTO EMPLOYEE VALUES (5, 'Сарангэрэл');
INSERT INTO EMPLOYEE VALUES (6, 'Энхжаргал');
INSERT INTO EMPLOYEE VALUES (7, 'Нарантуяа');
INSERT INTO EMPLOYEE VALUES (8, 'Батсүх');

INSERT INTO CLIENTS VALUES (1, 'Бат-Эрдэнэ');
INSERT INTO CLIENTS VALUES (2, 'Сарантуяа');
INSERT INTO CLIENTS VALUES (3, 'Мөнхбат');
INSERT INTO CLIENTS VALUES (4, 'Алтанцэцэг');
INSERT INTO CLIENTS VALUES (5, 'Ганбold');
INSERT INTO CLIENTS VALUES (6, 'Одгэрэл');
INSERT INTO CLIENTS VALUES (7, 'Тэмүүлэн');
INSERT INTO CLIENTS VALUES (8, 'Хулан');
INSERT INTO CLIENTS VALUES (9, 'Билгүүн');
INSERT INTO CLIENTS VALUES (10, 'Номин-Эрдэнэ');
INSERT INTO CLIENTS VALUES (11, 'Цэлмэг');
INSERT INTO CLIENTS VALUES (12, 'Амарбаясгалан');

/* Word lists that the items are made of; dropped at the end. */

CREATE TABLE DEMO_PRODUCT (N INTEGER, NAME VARCHAR(16), CLASS_ID INTEGER, UNIT VARCHAR(10));
CREATE TABLE DEMO_BRAND (N INTEGER, NAME VARCHAR(12), VENDOR_ID INTEGER);
CREATE TABLE DEMO_SERVICE (N INTEGER, NAME VARCHAR(30));

INSERT INTO DEMO_PRODUCT VALUES (1, 'Сүү', 1, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (2, 'Тараг', 1, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (3, 'Цөцгий', 1, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (4, 'Бяслаг', 1, 'кг');
INSERT INTO DEMO_PRODUCT VALUES (5, 'Цөцгийн тос', 1, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (6, 'Аарц', 1, 'кг');
INSERT INTO DEMO_PRODUCT VALUES (7, 'Талх', 2, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (8, 'Боов', 2, 'кг');
INSERT INTO DEMO_PRODUCT VALUES (9, 'Гурил', 2, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (10, 'Нарийн боов', 2, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (11, 'Будаа', 3, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (12, 'Гоймон', 3, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (13, 'Сагаган', 3, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (14, 'Овъёос', 3, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (15, 'Ус', 4, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (16, 'Шүүс', 4, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (17, 'Лимонад', 4, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (18, 'Рашаан ус', 4, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (19, 'Цай', 5, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (20, 'Ногоон цай', 5, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (21, 'Кофе', 5, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (22, 'Какао', 5, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (23, 'Шоколад', 6, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (24, 'Жигнэмэг', 6, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (25, 'Чихэр', 6, 'кг');
INSERT INTO DEMO_PRODUCT VALUES (26, 'Зайрмаг', 6, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (27, 'Хиам', 7, 'кг');
INSERT INTO DEMO_PRODUCT VALUES (28, 'Үхрийн мах', 7, 'кг');
INSERT INTO DEMO_PRODUCT VALUES (29, 'Хонины мах', 7, 'кг');
INSERT INTO DEMO_PRODUCT VALUES (30, 'Тахианы мах', 7, 'кг');
INSERT INTO DEMO_PRODUCT VALUES (31, 'Өндөг', 7, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (32, 'Саван', 8, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (33, 'Угаалгын нунтаг', 8, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (34, 'Цаасан алчуур', 8, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (35, 'Аяга таваг', 8, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (36, 'Шампунь', 9, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (37, 'Шүдний оо', 9, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (38, 'Нүүрний тос', 9, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (39, 'Үнэртэн', 9, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (40, 'Дэвтэр', 10, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (41, 'Үзэг', 10, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (42, 'Харандаа', 10, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (43, 'Цаас A4', 10, 'боодол');
INSERT INTO DEMO_PRODUCT VALUES (44, 'Батерей', 11, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (45, 'Чийдэн', 11, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (46, 'Цэнэглэгч', 11, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (47, 'Чихэвч', 11, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (48, 'Парацетамол', 12, 'хайрцаг');
INSERT INTO DEMO_PRODUCT VALUES (49, 'Витамин C', 12, 'хайрцаг');
INSERT INTO DEMO_PRODUCT VALUES (50, 'Боолт', 12, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (51, 'Халууны шил', 12, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (52, 'Оймс', 14, 'хос');
INSERT INTO DEMO_PRODUCT VALUES (53, 'Малгай', 14, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (54, 'Бээлий', 14, 'хос');
INSERT INTO DEMO_PRODUCT VALUES (55, 'Ороолт', 14, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (56, 'Давс', 3, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (57, 'Элсэн чихэр', 3, 'кг');
INSERT INTO DEMO_PRODUCT VALUES (58, 'Ургамлын тос', 3, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (59, 'Кетчуп', 3, 'ш');
INSERT INTO DEMO_PRODUCT VALUES (60, 'Майонез', 3, 'ш');

INSERT INTO DEMO_BRAND VALUES (1, 'Сүү', 1);
INSERT INTO DEMO_BRAND VALUES (2, 'Дарханы', 1);
INSERT INTO DEMO_BRAND VALUES (3, 'АПУ', 2);
INSERT INTO DEMO_BRAND VALUES (4, 'Чингис', 2);
INSERT INTO DEMO_BRAND VALUES (5, 'Талх', 3);
INSERT INTO DEMO_BRAND VALUES (6, 'Алтан тариа', 3);
INSERT INTO DEMO_BRAND VALUES (7, 'Номин', 4);
INSERT INTO DEMO_BRAND VALUES (8, 'Хөвсгөл', 4);
INSERT INTO DEMO_BRAND VALUES (9, 'Монос', 5);
INSERT INTO DEMO_BRAND VALUES (10, 'Эрүүл', 5);
INSERT INTO DEMO_BRAND VALUES (11, 'Говь', 6);
INSERT INTO DEMO_BRAND VALUES (12, 'Ямаа', 6);
INSERT INTO DEMO_BRAND VALUES (13, 'Таван Богд', 7);
INSERT INTO DEMO_BRAND VALUES (14, 'Хаан', 7);
INSERT INTO DEMO_BRAND VALUES (15, 'Мах Маркет', 8);
INSERT INTO DEMO_BRAND VALUES (16, 'Мах Импекс', 8);
INSERT INTO DEMO_BRAND VALUES (17, 'Жи Би Ай', 9);
INSERT INTO DEMO_BRAND VALUES (18, 'Соёмбо', 9);
INSERT INTO DEMO_BRAND VALUES (19, 'Эрдэнэс', 10);
INSERT INTO DEMO_BRAND VALUES (20, 'Тэнгэр', 10);
INSERT INTO DEMO_BRAND VALUES (21, 'Гэрэл', 4);
INSERT INTO DEMO_BRAND VALUES (22, 'Шим', 5);
INSERT INTO DEMO_BRAND VALUES (23, 'Вита', 7);
INSERT INTO DEMO_BRAND VALUES (24, 'Алтай', 9);
INSERT INTO DEMO_BRAND VALUES (25, 'Хангай', 10);

INSERT INTO DEMO_SERVICE VALUES (1, 'Үс засалт');
INSERT INTO DEMO_SERVICE VALUES (2, 'Үс будалт');
INSERT INTO DEMO_SERVICE VALUES (3, 'Маникюр');
INSERT INTO DEMO_SERVICE VALUES (4, 'Педикюр');
INSERT INTO DEMO_SERVICE VALUES (5, 'Нүүр будалт');
INSERT INTO DEMO_SERVICE VALUES (6, 'Массаж 60 минут');
INSERT INTO DEMO_SERVICE VALUES (7, 'Арьс арчилгаа');
INSERT INTO DEMO_SERVICE VALUES (8, 'Сормуус суулгалт');

COMMIT;

SET TERM ^ ;

/* Item names, items in one to three warehouses, barcodes, serials and balances. */
EXECUTE BLOCK AS
  DECLARE NAME_ID INTEGER = 0;
  DECLARE ITEM_ID INTEGER = 0;
  DECLARE SERIAL_ID INTEGER = 0;
  DECLARE BARCODE_ID INTEGER = 0;
  DECLARE BALANCE_ID INTEGER = 0;
  DECLARE PRODUCT_NAME VARCHAR(16);
  DECLARE CLASS_ID INTEGER;
  DECLARE UNIT VARCHAR(10);
  DECLARE BRAND_NAME VARCHAR(12);
  DECLARE VENDOR_ID INTEGER;
  DECLARE WAREHOUSE INTEGER;
  DECLARE K INTEGER;
  DECLARE SERIALS INTEGER;
  DECLARE ACC VARCHAR(20);
  DECLARE CODE INTEGER;
BEGIN
  FOR SELECT P.NAME, P.CLASS_ID, P.UNIT, B.NAME, B.VENDOR_ID
      FROM DEMO_PRODUCT P CROSS JOIN DEMO_BRAND B
      ORDER BY P.N, B.N
      INTO :PRODUCT_NAME, :CLASS_ID, :UNIT, :BRAND_NAME, :VENDOR_ID
  DO
  BEGIN
    NAME_ID = NAME_ID + 1;
    INSERT INTO ITEMNAMES (ITEMNAME_ID, NAME, VNDR_IDENT)
      VALUES (:NAME_ID, :PRODUCT_NAME || ' ' || :BRAND_NAME, :VENDOR_ID);

    /* Two or three further barcodes per name; every seventh name has a retired one. */
    K = 0;
    WHILE (K < 2 + MOD(NAME_ID, 2)) DO
    BEGIN
      BARCODE_ID = BARCODE_ID + 1;
      /* Arithmetic of dialect 1 may give a float, which reads badly as text: count in an
         integer first. */
      CODE = NAME_ID * 10 + K;
      INSERT INTO BARCODES (BARCODES_ID, ITEMNAME_IDENT, BARCODE)
        VALUES (:BARCODE_ID, :NAME_ID, '4' || LPAD(:CODE, 12, '0'));
      K = K + 1;
    END
    IF (MOD(NAME_ID, 7) = 0) THEN
      INSERT INTO BARCODES (BARCODES_ID, ITEMNAME_IDENT, BARCODE)
        VALUES (0, :NAME_ID, '2' || LPAD(:NAME_ID, 12, '0'));

    WAREHOUSE = 1;
    WHILE (WAREHOUSE <= 3) DO
    BEGIN
      IF (WAREHOUSE = 1 OR (WAREHOUSE = 2 AND MOD(NAME_ID, 2) = 0)
          OR (WAREHOUSE = 3 AND MOD(NAME_ID, 5) = 0)) THEN
      BEGIN
        ITEM_ID = ITEM_ID + 1;
        ACC = CASE WAREHOUSE WHEN 1 THEN '1510-01' WHEN 2 THEN '1520-01' ELSE '1530-01' END;
        INSERT INTO ITEM (ITEM_ID, DESCRIPTION, BARCODE, ASSET_ACC, ITEMCLASS, ITEMNAME_IDENT, UNIT)
          VALUES (:ITEM_ID, SUBSTRING(:PRODUCT_NAME || ' ' || :BRAND_NAME FROM 1 FOR 30),
                  '865' || LPAD(:ITEM_ID, 10, '0'), :ACC, :CLASS_ID, :NAME_ID, :UNIT);

        /* Electronics and medicine carry serials, and so does every ninth other item. */
        SERIALS = 0;
        IF (CLASS_ID IN (11, 12) OR MOD(ITEM_ID, 9) = 0) THEN SERIALS = 1 + MOD(ITEM_ID, 3);
        K = 0;
        WHILE (K < SERIALS) DO
        BEGIN
          SERIAL_ID = SERIAL_ID + 1;
          INSERT INTO ITEM_SERIAL (SERIAL_ID, ITEM_IDENT, SERIALNO)
            VALUES (:SERIAL_ID, :ITEM_ID,
                    TRIM(CASE WHEN :CLASS_ID <> 12 THEN 'SN'
                              WHEN MOD(:SERIAL_ID, 2) = 0 THEN 'LOT-2024-'
                              ELSE 'LOT-2025-' END) || LPAD(:SERIAL_ID, 6, '0'));
          BALANCE_ID = BALANCE_ID + 1;
          INSERT INTO ITEMPRICEBAL_ROWS VALUES (:BALANCE_ID, :ITEM_ID, :SERIAL_ID, NULL,
            1 + MOD(:SERIAL_ID * 7, 12), 15000 + MOD(:ITEM_ID * 31, 40) * 2500);
          K = K + 1;
        END

        /* The item as a whole: usually one balance row, every tenth item two price lots, every
           thirteenth none at all. */
        IF (MOD(ITEM_ID, 13) <> 0) THEN
        BEGIN
          BALANCE_ID = BALANCE_ID + 1;
          INSERT INTO ITEMPRICEBAL_ROWS VALUES (:BALANCE_ID, :ITEM_ID, NULL, NULL,
            MOD(:ITEM_ID * 37, 150), 500 + MOD(:ITEM_ID * 7919, 120) * 250);
          IF (MOD(ITEM_ID, 10) = 0) THEN
          BEGIN
            BALANCE_ID = BALANCE_ID + 1;
            INSERT INTO ITEMPRICEBAL_ROWS VALUES (:BALANCE_ID, :ITEM_ID, NULL,
              CAST('TODAY' AS TIMESTAMP) - 30, MOD(:ITEM_ID * 11, 40), 650 + MOD(:ITEM_ID * 7919, 120) * 250);
          END
        END
      END
      WAREHOUSE = WAREHOUSE + 1;
    END
  END
END^

/* Services, and the orders of yesterday and today: lines of DEGREE 1 are services that can be
   rated, DEGREE 0 lines are goods. Most of yesterday's services are rated, about half of today's. */
EXECUTE BLOCK AS
  DECLARE SERVICE_NAME VARCHAR(30);
  DECLARE N INTEGER;
  DECLARE ORDER_ID INTEGER = 0;
  DECLARE TRANS_ID INTEGER = 0;
  DECLARE DAY_ INTEGER;
  DECLARE K INTEGER;
  DECLARE RATING INTEGER;
BEGIN
  FOR SELECT N, NAME FROM DEMO_SERVICE INTO :N, :SERVICE_NAME DO
    INSERT INTO ITEM (ITEM_ID, DESCRIPTION, BARCODE, ASSET_ACC, ITEMCLASS, ITEMNAME_IDENT, UNIT)
      VALUES (90000 + :N, :SERVICE_NAME, NULL, NULL, 13, NULL, 'удаа');

  DAY_ = 0;
  WHILE (DAY_ < 2) DO
  BEGIN
    N = 0;
    WHILE (N < 30 - DAY_ * 12) DO
    BEGIN
      ORDER_ID = ORDER_ID + 1;
      INSERT INTO ORDERS (ORDER_ID, ODATE, ONUMBER, PURCHASER)
        VALUES (:ORDER_ID,
                CAST(CASE WHEN :DAY_ = 0 THEN 'YESTERDAY' ELSE 'TODAY' END AS TIMESTAMP)
                  + (9 + MOD(:ORDER_ID * 5, 11)) / 24.0 + MOD(:ORDER_ID * 17, 60) / 1440.0,
                'З-' || LPAD(:ORDER_ID, 6, '0'), 1 + MOD(:ORDER_ID * 7, 12));
      K = 0;
      WHILE (K < 1 + MOD(ORDER_ID, 3)) DO
      BEGIN
        TRANS_ID = TRANS_ID + 1;
        RATING = 0;
        IF (MOD(TRANS_ID, 3 + DAY_ * 2) <> 0) THEN RATING = 3 + MOD(TRANS_ID * 7, 3);
        INSERT INTO TRANSAC (TRANS_ID, ORDER_IDENT, ITEM_IDENT, OPTIMUM_ID, DEGREE, MASS)
          VALUES (:TRANS_ID, :ORDER_ID, 90001 + MOD(:TRANS_ID * 5, 8), 1 + MOD(:TRANS_ID * 3, 8),
                  1, CASE WHEN :RATING > 0 THEN :RATING ELSE NULL END);
        K = K + 1;
      END
      TRANS_ID = TRANS_ID + 1;
      INSERT INTO TRANSAC (TRANS_ID, ORDER_IDENT, ITEM_IDENT, OPTIMUM_ID, DEGREE, MASS)
        VALUES (:TRANS_ID, :ORDER_ID, 1 + MOD(:ORDER_ID * 97, 1500), NULL, 0, 0);
      N = N + 1;
    END
    DAY_ = DAY_ + 1;
  END
END^

/* QPay payments in each state; their ids come from the sequence the stock-take lines share. */
EXECUTE BLOCK AS
  DECLARE K INTEGER = 0;
  DECLARE INVOICE INTEGER;
  DECLARE ORDER_NO INTEGER;
  DECLARE REFERENCE INTEGER;
BEGIN
  WHILE (K < 10) DO
  BEGIN
    INVOICE = 101 + K;
    ORDER_NO = 1 + K;
    REFERENCE = 9001 + K;
    INSERT INTO QPAY_PAYMENT (ID, ORDER_IDENT, INVOICENO, INVOICE_DESCRIPTION,
                              SENDER_BRANCH_CODE, AMOUNT, CALLBACK_URL, PAYMENT_STATUS, INVOICEID)
      VALUES (GEN_ID(GEN_INV_STOCKDETAIL_ID, 1), 1 + :K, 'INV-2024-' || LPAD(:INVOICE, 5, '0'),
              'Захиалга З-' || LPAD(:ORDER_NO, 6, '0') || ' төлбөр', 'SALBAR1',
              15000 + :K * 7500, 'http://127.0.0.1/api/qpay-payment?payment_id=INV-2024-' || LPAD(:INVOICE, 5, '0'),
              CASE MOD(:K, 5) WHEN 0 THEN 'NEW' WHEN 1 THEN 'CHECK' WHEN 2 THEN 'CANCELED'
                              WHEN 3 THEN 'PENDING' ELSE NULL END,
              'qpay-' || LPAD(:REFERENCE, 8, '0'));
    K = K + 1;
  END
END^

SET TERM ; ^

COMMIT;

DROP TABLE DEMO_PRODUCT;
DROP TABLE DEMO_BRAND;
DROP TABLE DEMO_SERVICE;

COMMIT;
